/*
 * Chooses the window that a request acts on and brings windows forward. Labels are copied from the
 * registry under its lock, and the windows are looked up and queried after it is released.
 * `focus_label_or_main` relies on `focus_window` reporting whether the label had a window.
 */
#include "src/windows/focus.h"

#include <mutex>
#include <vector>

#include "src/windows/registry.h"

namespace brovanite {

std::optional<platform::Window> front_window(const platform::AppHandle& app) {
  Windows& registry = state_windows(app);
  std::vector<std::string> labels;
  {
    std::lock_guard lock(registry.mutex);
    for (const Win& win : registry.wins) labels.push_back(win.label);
  }
  for (const std::string& label : labels) {
    auto window = platform::webview_window_by_label(app, label);
    if (!window) continue;
    // A failed focus query counts as not focused, and the search goes on.
    if (auto focused = platform::window_is_focused(*window); focused && *focused) return window;
  }
  std::string last;
  {
    std::lock_guard lock(registry.mutex);
    last = registry.last_focused;
  }
  // The last focused window may have been closed since its label was stored, so it is looked up
  // again.
  if (auto window = platform::webview_window_by_label(app, last)) return window;
  return platform::webview_window_by_label(app, "main");
}

bool focus_window(const platform::AppHandle& app, const std::string& label) {
  auto window = platform::webview_window_by_label(app, label);
  if (!window) return false;
  // One main-thread step, so that nothing comes between the three.
  (void)platform::send_to_event_loop(app, [window = *window] {
    (void)platform::window_unminimize(window);
    (void)platform::window_show(window);
    (void)platform::window_set_focus(window);
  });
  // True means that the window was found, not that it has gained the focus.
  return true;
}

void focus_label_or_main(const platform::AppHandle& app, const std::string& label) {
  if (!focus_window(app, label)) (void)focus_window(app, "main");
}

}  // namespace brovanite
