// The records windows are described and reported in: the description a window is built from, the
// handle that names one window, its events and the monitor list. The backend seam speaks in these;
// the window handle's queries and commands are platform/window/window.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/app/app.h"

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

/// The backend's own web-view object, lent to a step that runs on the main thread.
struct PlatformWebview {
  void* native = nullptr;  // WebKitWebView* on the GTK backend; null headless
};

enum class WindowEventKind {
  Moved,
  Resized,
  CloseRequested,
  Destroyed,
  FocusChanged,
  ScaleChanged,
  FileDrop,
  ThemeChanged
};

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

/// One monitor's full rectangle in logical pixels and its scale factor.
struct Monitor {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
};

}  // namespace platform
