#include "platform/gtk/web_context.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/page_origin.h"

namespace platform::gtk {

namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const PageServer& serve = *static_cast<PageServer*>(data);
  PageResponse page;
  if (std::optional<std::string> path = app_page_path(webkit_uri_scheme_request_get_uri(request))) {
    page = serve(*path);
  } else {
    page = PageResponse{404, "text/plain", {}, "not found"};
  }

  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status), nullptr);
  if (!page.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void release_server(gpointer data) { delete static_cast<PageServer*>(data); }

std::string build_path(const char* folder, const std::string& name) {
  char* path = g_build_filename(folder, name.c_str(), nullptr);
  std::string text = path;
  g_free(path);
  return text;
}

// One data manager for every window, so that they all see the same cookies and storage. Its
// folders are GLib's XDG folders ($XDG_DATA_HOME, $XDG_CACHE_HOME or their defaults).
GObjectPtr<WebKitWebsiteDataManager> make_data_manager(const std::string& identifier) {
  const std::string data = build_path(g_get_user_data_dir(), identifier);
  const std::string cache = build_path(g_get_user_cache_dir(), identifier);
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // Without a file of its own the cookie jar lives in memory only: a login would not survive a restart.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               build_path(data.c_str(), "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(PageServer serve, const std::string& identifier) {
  auto context = identifier.empty()
                     ? GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())
                     : GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(
                           make_data_manager(identifier).get()));
  webkit_web_context_register_uri_scheme(context.get(), kAppScheme, &serve_request,
                                         new PageServer(std::move(serve)), &release_server);
  // Secure: the app's pages are a secure context, as pages of https are. CORS-enabled: its pages
  // may fetch from their own origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  return context;
}

std::string app_page_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kAppScheme) + "://" + kAppHost + "/" + std::string(page);
}

}  // namespace platform::gtk
