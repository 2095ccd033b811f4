// One window of the GTK backend: a GtkWindow holding one WebKitWebView, built from a window
// description, with its signal handlers that report to the core (geometry, focus, scale, close
// requests, destruction, page loads, new-window and permission requests) and its queries.
//
// Geometry: GTK works in application (logical) pixels; the core's positions and sizes are physical,
// so they are the logical values times the window's scale factor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/backend.h"
#include "platform/gtk/gobject_ptr.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::gtk {

class GtkBackend;

struct NativeWindow {
  GtkBackend* owner = nullptr;
  std::uint64_t id = 0;
  std::string label;
  GObjectPtr<GtkWindow> window;
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<WebKitUserContentManager> content;
  /// The address of the page the web view shows, from the last committed load: a page's origin is
  /// taken from here, not from the address a navigation in progress is heading to.
  std::string committed_uri;
  /// The address the window was last told to show: what it shows again when its web process dies.
  std::string page_url;
  /// A page is on its way (from the load's request to its finish). Scripts given meanwhile wait for
  /// that page: run at once they would land in the document being replaced and be lost.
  bool loading = false;
  std::vector<std::string> deferred_scripts;
  std::optional<PhysicalPosition> reported_position;
  std::optional<PhysicalSize> reported_size;
  int reported_scale = 0;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();
  /// Disconnects every handler this window installed, so that nothing reaches the core any more.
  void disconnect();
};

/// Starts loading `url` in the window's web view.
void load_page(NativeWindow& w, const std::string& url);
/// Runs `script` in the window's page, once the page being loaded (if any) has finished.
void run_script(NativeWindow& w, const std::string& script);

/// Builds the window and its web view, connects its handlers and starts loading its page.
Result<std::unique_ptr<NativeWindow>> build_native_window(GtkBackend& owner, WebKitWebContext* context,
                                                          std::uint64_t id, const WindowDesc& desc,
                                                          const std::optional<RgbaImage>& icon);

int window_scale(const NativeWindow& w);
PhysicalPosition window_position(const NativeWindow& w);
PhysicalSize window_size(const NativeWindow& w);
bool window_minimized(const NativeWindow& w);
bool window_fullscreen(const NativeWindow& w);

}  // namespace platform::gtk
