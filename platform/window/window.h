// Windows of the application, each holding one web view: the description a window is built from,
// the handle found by label, its queries and commands, its events, and the monitor list.
//
// Queries answer a value or an error; from a thread other than the main thread they wait for the
// main thread's answer. Commands run in place on the main thread and are queued from elsewhere;
// closing is always queued. A close made by the program raises the same close request as the
// user's close, and the window's event handler may refuse it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "platform/base/result.h"

namespace platform {

class Url;

/// What a window's web view shows: a page of the application (served by the page protocol from the
/// embedded assets, e.g. "index.html") or an outside address (a URL's full text).
struct WindowPage {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value;
};

enum class NewWindowResponse { Allow, Deny };
/// Answers a page's request to open a new window; runs on the main thread.
using NewWindowHandler = std::function<NewWindowResponse(const Url& requested)>;

enum class PageLoadKind { Started, Finished };
struct PageLoadEvent {
  PageLoadKind kind = PageLoadKind::Finished;
  std::string url;
};
/// Runs on the main thread, once per page-load event of the window's web view.
using PageLoadHandler = std::function<void(const PageLoadEvent&)>;

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowDesc {
  std::string label;
  WindowPage page;
  std::string title;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalPosition> position;  // outer position
  bool centred = false;
  bool visible = true;
  NewWindowHandler on_new_window;  // none: new-window requests get the web view's default
  PageLoadHandler on_page_load;
};

/// A handle of one window. Copies name the same window; a handle of a window that is gone makes
/// queries and commands fail.
struct Window {
  AppHandle app;
  std::string label;
  std::uint64_t id = 0;
};

/// Creates the window and its web view on the main thread (waits when called elsewhere).
/// Fails when a window with the label exists or the backend cannot build it.
Result<Window> build_webview_window(const AppHandle& app, WindowDesc desc);

std::optional<Window> webview_window_by_label(const AppHandle& app, std::string_view label);
/// Every open window, in order of creation.
std::vector<Window> webview_windows(const AppHandle& app);

Result<bool> window_is_focused(const Window& w);
/// The window system's shown state: a minimised window that is not hidden counts as visible.
Result<bool> window_is_visible(const Window& w);
Result<bool> window_is_minimized(const Window& w);
Result<bool> window_is_fullscreen(const Window& w);
Result<double> window_scale_factor(const Window& w);
Result<PhysicalPosition> window_outer_position(const Window& w);
Result<PhysicalSize> window_inner_size(const Window& w);

Status window_set_title(const Window& w, std::string title);
Status window_unminimize(const Window& w);
Status window_show(const Window& w);
Status window_set_focus(const Window& w);
Status window_hide(const Window& w);
/// Queues a close request for the window (always queued, also on the main thread).
Status window_close(const Window& w);
Status webview_navigate(const Window& w, std::string url);
Status webview_eval(const Window& w, std::string script);

/// The backend's own web-view object, lent to a step that runs on the main thread.
struct PlatformWebview {
  void* native = nullptr;  // WebKitWebView* on the GTK backend; null headless
};
/// Queues `step` to run on the main thread with the window's platform web view.
Status with_platform_webview(const Window& w, std::function<void(PlatformWebview)> step);

// ---- window events ------------------------------------------------------------------------------

enum class WindowEventKind { Moved, Resized, CloseRequested, Destroyed, FocusChanged, ScaleChanged, FileDrop, ThemeChanged };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Moved;
  PhysicalPosition position;  // Moved
  PhysicalSize size;          // Resized, ScaleChanged
  bool focused = false;       // FocusChanged
  double scale = 1;           // ScaleChanged

  /// CloseRequested: refuse the close.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;
/// Registers the window's one event handler (replacing any earlier one); queued for the main thread.
Status window_listen(const Window& w, WindowEventHandler handler);

// ---- monitors -------------------------------------------------------------------------------------

/// One monitor's full rectangle in logical pixels and its scale factor.
struct Monitor {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
};

/// The monitors in the system's order (a main-thread query).
Result<std::vector<Monitor>> available_monitors(const AppHandle& app);

}  // namespace platform
