#include "platform/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>
#include <utility>

#include "platform/gtk/desktop_services.h"
#include "platform/gtk/display_session.h"
#include "platform/gtk/native_window.h"
#include "platform/gtk/web_context.h"

namespace platform::gtk {

namespace {

gboolean on_exit_signal(gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  if (BackendSink* sink = backend->sink()) sink->exit_requested_by_system();
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkBackend::GtkBackend() : queue_(std::make_shared<TaskQueue>()) {
  if (const char* trace = std::getenv("BROVANITE_GTK_LOAD_TRACE")) load_trace_ = trace;
}

void GtkBackend::trace_load_finished(const std::string& url) {
  if (load_trace_.empty()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (FILE* f = std::fopen(load_trace_.c_str(), "a")) {
    std::fprintf(f, "load-finished %lld %s\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, url.c_str());
    std::fclose(f);
  }
}

GtkBackend::~GtkBackend() {
  queue_->close();
  // Windows that outlive the loop are destroyed quietly: the core may be gone already.
  auto windows = std::move(windows_);
  for (auto& [id, w] : windows) {
    w->disconnect();
    gtk_widget_destroy(GTK_WIDGET(w->window.get()));
  }
  windows.clear();
  dialogs_.clear();
  context_.reset();
}

void GtkBackend::attach(BackendSink* sink) { sink_ = sink; }

std::string GtkBackend::app_origin() const { return std::string(kAppScheme) + "://" + kAppHost; }

void GtkBackend::run(Task on_started) {
  if (queue_->closed()) return;  // stopped before it ran
  // Before GTK starts, so that the window class, WebKit and the notifications take the
  // application's names rather than those of the file it was started through (a link, an app image).
  if (!identity_.program_name.empty()) g_set_prgname(identity_.program_name.c_str());
  if (!identity_.display_name.empty()) {
    g_set_application_name(identity_.display_name.c_str());
    gdk_set_program_class(identity_.display_name.c_str());
  }
  prefer_x11_backend();
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal("cannot open the display: GTK could not be initialised (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  note_window_placement();
  // The end of the session takes the display with it: the exit then runs as for SIGTERM.
  watch_display_connection([this] {
    if (sink_) sink_->exit_requested_by_system();
  });
  if (!context_) {
    context_ = make_web_context(
        [this](const std::string& path) {
          return sink_ ? sink_->serve_page(path) : PageResponse{503, "text/plain", {}, "not running"};
        },
        identity_.identifier);
  }
  // A termination asked for by the system goes through the framework's exit, so that the exit
  // events run (the saved windows are written, the host is stopped) before the process ends.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources_.push_back(g_unix_signal_add(signal_number, &on_exit_signal, this));
  }
  if (on_started) queue_->post_first(std::move(on_started));
  in_loop_ = true;
  gtk_main();
  in_loop_ = false;
  queue_->close();
  for (unsigned source : std::exchange(signal_sources_, {})) g_source_remove(source);
}

bool GtkBackend::post(Task task) { return queue_->post(std::move(task)); }

void GtkBackend::stop() {
  queue_->close();
  if (in_loop_) gtk_main_quit();
}

namespace {

/// The one lookup of the window queries and commands: `f` runs on the native window when the
/// window exists; otherwise the lookup's error is the answer.
template <class F>
auto on_window(Result<NativeWindow*> w, F&& f) {
  using R = std::invoke_result_t<F, NativeWindow&>;
  if constexpr (std::is_void_v<R>) {
    if (!w) return Status(std::unexpected(w.error()));
    f(**w);
    return Status();
  } else {
    if (!w) return Result<R>(std::unexpected(w.error()));
    return Result<R>(f(**w));
  }
}

template <class T>
Result<T> last_reported(const std::optional<T>& value) {
  if (!value) return fail("the display is gone");
  return *value;
}

}  // namespace

NativeWindow* GtkBackend::find(std::uint64_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<NativeWindow*> GtkBackend::window(std::uint64_t id) {
  if (NativeWindow* w = find(id)) return w;
  return fail("window " + std::to_string(id) + " not found");
}

void GtkBackend::forget(std::uint64_t id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  auto gone = std::move(it->second);
  windows_.erase(it);
}

Status GtkBackend::create_window(std::uint64_t id, const WindowDesc& desc,
                                 const std::optional<RgbaImage>& icon) {
  if (!context_) return fail("the event loop is not running");
  if (find(id)) return fail("window " + std::to_string(id) + " exists already");
  auto built = build_native_window(*this, context_.get(), id, desc, icon);
  if (!built) return std::unexpected(built.error());
  windows_.emplace(id, std::move(*built));
  return {};
}

void GtkBackend::destroy_window(std::uint64_t id) {
  // The "destroy" handler forgets the window and reports Destroyed.
  if (NativeWindow* w = find(id)) gtk_widget_destroy(GTK_WIDGET(w->window.get()));
}

void GtkBackend::close_window(std::uint64_t id) {
  if (!find(id)) return;
  bool may_close = sink_ ? sink_->close_requested(id) : true;
  // The core's handler may have destroyed the window meanwhile.
  if (may_close) destroy_window(id);
}

void GtkBackend::request_close(std::uint64_t id) {
  // Like the window manager's close button, the request reaches the core from the loop, never from
  // inside the caller's own call. (gtk_window_close cannot serve here: it needs a realized window,
  // and hidden windows never were.)
  (void)queue_->post([this, id] { close_window(id); });
}

Result<bool> GtkBackend::is_focused(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { return gtk_window_is_active(w.window.get()) != FALSE; });
}

Result<bool> GtkBackend::is_visible(std::uint64_t id) {
  // Minimising does not hide a widget, so a minimised window still counts as visible.
  return on_window(window(id), [](NativeWindow& w) {
    return gtk_widget_get_visible(GTK_WIDGET(w.window.get())) != FALSE;
  });
}

Result<bool> GtkBackend::is_minimized(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { return window_minimized(w); });
}

Result<bool> GtkBackend::is_fullscreen(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { return window_fullscreen(w); });
}

Result<double> GtkBackend::scale_factor(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { return static_cast<double>(window_scale(w)); });
}

// Without a display the window system cannot be asked: the geometry is what it last reported.
Result<PhysicalPosition> GtkBackend::outer_position(std::uint64_t id) {
  auto w = window(id);
  if (!w) return std::unexpected(w.error());
  if (!display_lost()) return window_position(**w);
  return last_reported((*w)->reported_position);
}

Result<PhysicalSize> GtkBackend::inner_size(std::uint64_t id) {
  auto w = window(id);
  if (!w) return std::unexpected(w.error());
  if (!display_lost()) return window_size(**w);
  return last_reported((*w)->reported_size);
}

Status GtkBackend::set_title(std::uint64_t id, const std::string& title) {
  return on_window(window(id), [&](NativeWindow& w) { gtk_window_set_title(w.window.get(), title.c_str()); });
}

Status GtkBackend::unminimize(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { gtk_window_deiconify(w.window.get()); });
}

Status GtkBackend::show(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { gtk_widget_show(GTK_WIDGET(w.window.get())); });
}

Status GtkBackend::focus(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { gtk_window_present(w.window.get()); });
}

Status GtkBackend::hide(std::uint64_t id) {
  return on_window(window(id), [](NativeWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window.get())); });
}

Status GtkBackend::navigate(std::uint64_t id, const std::string& url) {
  return on_window(window(id), [&](NativeWindow& w) { load_page(w, url); });
}

Status GtkBackend::eval(std::uint64_t id, const std::string& script) {
  return on_window(window(id), [&](NativeWindow& w) { run_script(w, script); });
}

void* GtkBackend::native_webview(std::uint64_t id) {
  NativeWindow* w = find(id);
  return w ? static_cast<void*>(w->view.get()) : nullptr;
}

void GtkBackend::shutdown() {
  // Hiding reports focus changes, whose handlers may close windows: look each one up afresh.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, w] : windows_) ids.push_back(id);
  for (std::uint64_t id : ids) {
    if (NativeWindow* w = find(id)) gtk_widget_hide(GTK_WIDGET(w->window.get()));
  }
}

}  // namespace platform::gtk

namespace platform {

std::shared_ptr<Backend> make_default_backend() { return std::make_shared<gtk::GtkBackend>(); }

}  // namespace platform
