// The headless backend: an event loop that is a task queue and windows that are records, for tests
// and for `brovanite-headless`. Tests drive it in process through `HeadlessBackend`'s test API;
// the executable is driven through two files and a monitor list in the environment:
//
//   BROVANITE_HEADLESS_TRACE=<file>    one JSON object per line, appended and flushed as it
//                                      happens, for every window and desktop effect ("ev": ...)
//   BROVANITE_HEADLESS_CONTROL=<file>  followed like `tail -f`; each appended JSON line is applied
//                                      ({"do": "close" | "move" | "resize" | "focus" | "blur" |
//                                      "minimize" | "restore" | "fullscreen" | "save-answer", ...})
//   BROVANITE_HEADLESS_MONITORS=<JSON array of {x, y, w, h, scale}>  logical pixels; default one
//                                      monitor {0, 0, 1920, 1080, scale 1}
//
// A page load finishes right after each navigation or creation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/backend.h"

namespace platform::headless {

struct HeadlessOptions {
  std::vector<Monitor> monitors{Monitor{0, 0, 1920, 1080, 1}};
  std::string trace_path;    // empty: no trace file
  std::string control_path;  // empty: no control file
  int large_icon_size = 0;
};

/// Options from the three environment variables above.
HeadlessOptions options_from_env();

/// One window as the backend holds it (logical pixels).
struct WindowRecord {
  std::uint64_t id = 0;
  std::string label;
  std::string url;
  std::string title;
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  bool fullscreen = false;
  bool centred = false;
  double x = 0, y = 0, w = 800, h = 600;
  double scale = 1;
  std::optional<double> min_w, min_h;
  std::vector<std::string> evals;
  std::vector<std::string> navigations;
};

struct SaveDialogRecord {
  SaveDialogOptions options;
};

class HeadlessBackend;
std::shared_ptr<HeadlessBackend> make_headless_backend(HeadlessOptions options);

class HeadlessBackend : public Backend {
 public:
  virtual ~HeadlessBackend() = default;

  // ---- test API: thread-safe; actions run on the loop and wait for it ----
  /// Runs `fn` on the loop thread and waits (in place when called there). Fails, without running
  /// `fn`, when the loop has ended or ends before it got to `fn`.
  virtual Status run_sync(std::function<void()> fn) = 0;
  /// The user closes a window (close request first, as the window manager's close).
  virtual void user_close(const std::string& label) = 0;
  virtual void user_move(const std::string& label, double x, double y) = 0;
  virtual void user_resize(const std::string& label, double w, double h) = 0;
  virtual void user_focus(const std::string& label) = 0;
  virtual void user_blur(const std::string& label) = 0;
  virtual void user_minimize(const std::string& label) = 0;
  virtual void user_restore(const std::string& label) = 0;
  virtual void user_fullscreen(const std::string& label, bool on) = 0;
  virtual void set_scale(const std::string& label, double scale) = 0;
  virtual void set_monitors(std::vector<Monitor> monitors) = 0;
  /// The answer to the next save dialog: a path, or nothing for cancel. Without one, cancel.
  virtual void push_save_answer(std::optional<std::string> path) = 0;
  /// The next window created with this label fails with `error`.
  virtual void fail_window_creation(const std::string& label, std::string error) = 0;
  /// Page loads stop finishing (a page that never loads) while `stalled`.
  virtual void stall_page_loads(bool stalled) = 0;
  /// A page in the window asks for a new window / a permission.
  virtual NewWindowResponse page_requests_window(const std::string& label, const std::string& url) = 0;
  virtual PermissionDecision page_requests_permission(const std::string& label, PermissionKind kind) = 0;
  /// The page protocol and the page bridge as the web view would call them.
  virtual PageResponse fetch_app_page(const std::string& path) = 0;
  virtual Result<Json> page_invoke(const std::string& label, const std::string& origin, bool local,
                                   const std::string& command, Json args) = 0;

  // ---- observations (snapshots) ----
  virtual std::vector<WindowRecord> window_records() = 0;
  virtual std::optional<WindowRecord> window_record(const std::string& label) = 0;
  virtual std::vector<std::pair<std::string, std::string>> notifications() = 0;
  virtual std::vector<std::string> opened_with_system() = 0;
  virtual std::vector<SaveDialogRecord> save_dialogs() = 0;
  /// Every trace line written so far (also when no trace file is set).
  virtual std::vector<Json> trace() = 0;
};

}  // namespace platform::headless
