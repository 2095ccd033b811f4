// The backend on GTK 3 and WebKitGTK 4.1: the GTK main loop as the event loop, a GtkWindow with one
// WebKitWebView per window, the page protocol as a WebKit URI scheme, the page bridge as a script
// message handler, monitors from GdkDisplay, and the desktop services (libnotify, loaded on first
// use; the native file chooser, GIO's default handlers). Only this folder sees GTK, WebKit and GLib; the rest
// of the code reaches it through `Backend` and `make_default_backend`.
//
// Everything here but `post` runs on the main thread, the one that calls `run`.
//
// For the start-up benchmark (bench/gtk_startup), BROVANITE_GTK_LOAD_TRACE names a file to which
// every finished page load appends "load-finished <CLOCK_MONOTONIC nanoseconds> <address>".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/backend.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/task_queue.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::gtk {

/// The scheme and host of the application's own pages: brovanite-app://localhost/index.html.
inline constexpr const char* kAppScheme = "brovanite-app";
inline constexpr const char* kAppHost = "localhost";

struct NativeWindow;
struct SaveDialog;

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void attach(BackendSink* sink) override;
  void set_identity(const AppIdentity& identity) override { identity_ = identity; }
  std::string app_origin() const override;

  void run(Task on_started) override;
  bool post(Task task) override;
  void stop() override;

  Status create_window(std::uint64_t id, const WindowDesc& desc,
                       const std::optional<RgbaImage>& icon) override;
  void destroy_window(std::uint64_t id) override;
  void request_close(std::uint64_t id) override;
  Result<bool> is_focused(std::uint64_t id) override;
  Result<bool> is_visible(std::uint64_t id) override;
  Result<bool> is_minimized(std::uint64_t id) override;
  Result<bool> is_fullscreen(std::uint64_t id) override;
  Result<double> scale_factor(std::uint64_t id) override;
  Result<PhysicalPosition> outer_position(std::uint64_t id) override;
  Result<PhysicalSize> inner_size(std::uint64_t id) override;
  Status set_title(std::uint64_t id, const std::string& title) override;
  Status unminimize(std::uint64_t id) override;
  Status show(std::uint64_t id) override;
  Status focus(std::uint64_t id) override;
  Status hide(std::uint64_t id) override;
  Status navigate(std::uint64_t id, const std::string& url) override;
  Status eval(std::uint64_t id, const std::string& script) override;
  void* native_webview(std::uint64_t id) override;

  std::vector<Monitor> monitors() override;
  int large_icon_size() override;

  Status show_notification(const std::string& title, const std::string& body) override;
  void save_dialog(const SaveDialogOptions& options, SaveDialogDone done) override;
  Status open_with_system(const std::string& url) override;
  void shutdown() override;

  // ---- for the window module ----
  BackendSink* sink() const { return sink_; }
  NativeWindow* find(std::uint64_t id);
  /// Forgets a window whose widget is being destroyed; `window` is gone afterwards.
  void forget(std::uint64_t id);
  /// The close handshake of a user's close: ask the core, destroy when it agrees.
  void close_window(std::uint64_t id);
  /// Notes a finished page load in the load trace, when one is asked for.
  void trace_load_finished(const std::string& url);
  /// A save dialog has answered: it is closed, then its answer runs.
  void finish_dialog(SaveDialog* dialog, std::optional<std::string> path);

 private:
  Result<NativeWindow*> window(std::uint64_t id);

  BackendSink* sink_ = nullptr;
  AppIdentity identity_;
  std::shared_ptr<TaskQueue> queue_;
  bool in_loop_ = false;
  std::vector<unsigned> signal_sources_;
  GObjectPtr<WebKitWebContext> context_;
  std::map<std::uint64_t, std::unique_ptr<NativeWindow>> windows_;
  std::vector<std::unique_ptr<SaveDialog>> dialogs_;
  bool notify_ready_ = false;
  std::string load_trace_;
};

}  // namespace platform::gtk
