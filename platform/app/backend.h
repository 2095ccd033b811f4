// The seam between the framework core and a backend (headless or GTK). The core owns the window
// table, plugins, state and run events; a backend owns the event loop and the native windows.
//
// Every method but `post` is called on the main thread. A backend reports what happens to its
// windows through the `BackendSink` that the core gives it, also on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/window_types.h"
#include "platform/base/result.h"
#include "platform/base/task.h"
#include "platform/web/page_types.h"

namespace platform {

struct SaveDialogOptions {
  std::string title;
  std::string folder;  // start folder
  std::string name;    // proposed file name
  std::string filter_name;
  std::vector<std::string> extensions;
  /// The window the dialog belongs to: it stays above that window and blocks it while open.
  std::optional<std::uint64_t> parent;
};

/// The answer of a save dialog: the chosen path, or nothing for cancel. Move-only, so that it may
/// own the promise its caller waits on.
using SaveDialogDone = std::move_only_function<void(std::optional<std::string>)>;

/// Who the application is to the desktop, whatever its program file is called: the program name
/// (window class instance, icon and desktop entry: "brovanite"), the name people see ("Brovanite")
/// and the application identifier that names its per-user folders.
struct AppIdentity {
  std::string program_name;
  std::string display_name;
  std::string identifier;
};

/// What the core does for a backend; all on the main thread.
class BackendSink {
 public:
  virtual ~BackendSink() = default;
  /// Moved, resized, focus and scale changes, destroyed. Destroyed removes the window.
  virtual void window_event(std::uint64_t id, WindowEvent event) = 0;
  /// The user (or the program) asks to close the window; the core answers whether it may close.
  /// When it may, the backend destroys the window and then reports Destroyed.
  virtual bool close_requested(std::uint64_t id) = 0;
  virtual void page_load(std::uint64_t id, PageLoadEvent event) = 0;
  /// A page asks for a new window at `url`; answers the window's new-window handler's response.
  virtual NewWindowResponse new_window_requested(std::uint64_t id, const std::string& url) = 0;
  virtual PermissionDecision permission_requested(std::uint64_t id, PermissionKind kind) = 0;
  /// The page protocol: a request for `path` ("/index.html") of the application's own origin.
  virtual PageResponse serve_page(const std::string& path) = 0;
  /// The page bridge: answers the command's result or the authority's refusal.
  virtual Result<Json> invoke(const PageCall& call) = 0;
  /// The system asks the process to end (SIGTERM, SIGINT, SIGHUP): run the exit events as for the
  /// framework's own exit request.
  virtual void exit_requested_by_system() {}
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void attach(BackendSink* sink) = 0;
  /// Given before `attach` and `run`.
  virtual void set_identity(const AppIdentity& identity) { (void)identity; }
  /// The scheme and host of the application's own pages, e.g. "brovanite-app://localhost".
  virtual std::string app_origin() const = 0;

  /// Runs the event loop until `stop`; `on_started` runs as the loop's first task.
  virtual void run(Task on_started) = 0;
  /// Thread-safe; tasks run in the order posted. Answers false once the loop has stopped.
  virtual bool post(Task task) = 0;
  virtual void stop() = 0;

  // Windows (ids are the core's).
  virtual Status create_window(std::uint64_t id, const WindowDesc& desc,
                               const std::optional<RgbaImage>& icon) = 0;
  /// Destroys without a close request; the backend then reports Destroyed.
  virtual void destroy_window(std::uint64_t id) = 0;
  /// Asks the window to close as the user's close does (close request first).
  virtual void request_close(std::uint64_t id) = 0;
  virtual Result<bool> is_focused(std::uint64_t id) = 0;
  virtual Result<bool> is_visible(std::uint64_t id) = 0;
  virtual Result<bool> is_minimized(std::uint64_t id) = 0;
  virtual Result<bool> is_fullscreen(std::uint64_t id) = 0;
  virtual Result<double> scale_factor(std::uint64_t id) = 0;
  virtual Result<PhysicalPosition> outer_position(std::uint64_t id) = 0;
  virtual Result<PhysicalSize> inner_size(std::uint64_t id) = 0;
  virtual Status set_title(std::uint64_t id, const std::string& title) = 0;
  virtual Status unminimize(std::uint64_t id) = 0;
  virtual Status show(std::uint64_t id) = 0;
  virtual Status focus(std::uint64_t id) = 0;
  virtual Status hide(std::uint64_t id) = 0;
  virtual Status navigate(std::uint64_t id, const std::string& url) = 0;
  virtual Status eval(std::uint64_t id, const std::string& script) = 0;
  virtual void* native_webview(std::uint64_t id) = 0;

  virtual std::vector<Monitor> monitors() = 0;
  /// The system's large-icon size in pixels, or 0 when it reports none.
  virtual int large_icon_size() = 0;

  // Desktop services of the plugins.
  virtual Status show_notification(const std::string& title, const std::string& body) = 0;
  /// Shows a save dialog; `done` runs on the main thread with the chosen path or nothing.
  virtual void save_dialog(const SaveDialogOptions& options, SaveDialogDone done) = 0;
  virtual Status open_with_system(const std::string& url) = 0;
  /// The process is about to end (exit or restart): hide every window, flush what the backend writes.
  virtual void shutdown() = 0;
  /// The process is about to end with `code` (after `shutdown`); backends that record effects note it.
  virtual void exiting_with(int code) { (void)code; }
};

/// The backend linked into this executable (headless or GTK).
std::shared_ptr<Backend> make_default_backend();

}  // namespace platform
