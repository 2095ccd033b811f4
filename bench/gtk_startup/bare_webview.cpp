// The yardstick of the start-up benchmark: the least a GTK + WebKitGTK program does to show the
// loading page. One window of the shell's size, centred, one web view, the loading page served by
// a URI scheme with a content security policy, as build/brovanite serves it. When the page has
// loaded it appends the same trace line the shell's backend writes (BROVANITE_GTK_LOAD_TRACE).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string g_page;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GBytes* bytes = g_bytes_new(g_page.data(), g_page.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_page.size()));
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              "default-src 'self'; style-src 'nonce-1234567'");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* trace = std::getenv("BROVANITE_GTK_LOAD_TRACE");
  if (!trace) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (FILE* f = std::fopen(trace, "a")) {
    std::fprintf(f, "load-finished %lld %s\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                 webkit_web_view_get_uri(view));
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream in(BROVANITE_LOADING_PAGE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  g_page = text.str();
  const std::string placeholder = "__BROVANITE_STYLE_NONCE__";
  if (auto at = g_page.find(placeholder); at != std::string::npos)
    g_page.replace(at, placeholder.size(), "1234567");

  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "brovanite-app", &serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "brovanite-app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Brovanite");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", reinterpret_cast<GCallback>(&on_load_changed), nullptr);
  g_signal_connect(window, "destroy", reinterpret_cast<GCallback>(&gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "brovanite-app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
