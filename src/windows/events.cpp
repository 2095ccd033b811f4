/*
 * Turns window events into changes of the registry and settles close requests. Moves, resizes and
 * focus gains each write one value under the lock. A close request first collects the other labels
 * under the lock, then asks which of those windows is visible, and from that hides "main", drops a
 * record or ends the application. Saving and exiting start only after the lock is released.
 */
#include "src/windows/events.h"

#include <mutex>

#include "src/windows/geometry.h"
#include "src/windows/registry.h"
#include "src/windows/titles.h"

namespace brovanite {
namespace {

void on_moved_or_resized(const platform::AppHandle& app, const platform::Window& window,
                         const std::string& label) {
  auto bounds = window_bounds(window);
  // A minimised or full-screen window gives no measurement, so its record keeps the last ordinary
  // bounds.
  if (!bounds) return;
  Windows& registry = state_windows(app);
  std::lock_guard lock(registry.mutex);
  if (Win* win = find_win(registry.wins, label)) win->bounds = *bounds;
}

void on_close_requested(const platform::AppHandle& app, const platform::Window& window,
                        const std::string& label, platform::WindowEvent& event) {
  Windows& registry = state_windows(app);
  std::vector<std::string> others;
  {
    std::lock_guard lock(registry.mutex);
    // The application is ending and its records were saved: let every close through.
    if (registry.exiting) return;
    for (const Win& win : registry.wins) {
      // The closing window is left out, so the visibility test tells whether anything else would
      // stay on screen.
      if (win.label != label) others.push_back(win.label);
    }
  }
  const bool any_visible = first_visible(app, others).has_value();

  if (label == "main" && any_visible) {
    event.prevent_close();
    (void)platform::window_hide(window);
    // Window queries on the main thread are answered in place, so asking them under the lock is safe.
    std::lock_guard lock(registry.mutex);
    // The hidden "main" still exists, so if it stayed the last focused label, `front_window` could
    // choose a window that is not shown.
    if (registry.last_focused == "main") {
      if (auto next = first_visible(app, others)) registry.last_focused = *next;
    }
    return;
  }

  if (any_visible) {
    {
      // The record and the last focused label change in one hold, so no other thread finds the
      // label naming a record already removed. The close itself is not prevented and goes on.
      std::lock_guard lock(registry.mutex);
      remove_wins(registry.wins, label);
      if (registry.last_focused == label) registry.last_focused = label_or_main(first_visible(app, others));
    }
    save_windows(registry);
    (void)platform::send_to_event_loop(app, refresh_titles_task(app));
    return;
  }

  std::size_t count = 0;
  {
    std::lock_guard lock(registry.mutex);
    count = registry.wins.size();
  }
  // With records "main" and "w2" and "main" hidden, closing "w2" finds two records and goes on to
  // the exit below; with a single record the close simply proceeds.
  if (count < 2) return;
  // The close is held back so that the window still exists when `capture_bounds` measures it, and
  // the capture precedes the save so that the final bounds are written.
  event.prevent_close();
  capture_bounds(app);
  save_windows_for_exit(registry);
  platform::app_exit(app, 0);
}

}  // namespace

std::optional<std::string> first_visible(const platform::AppHandle& app,
                                         const std::vector<std::string>& labels) {
  for (const std::string& label : labels) {
    auto window = platform::webview_window_by_label(app, label);
    if (!window) continue;
    if (auto visible = platform::window_is_visible(*window); visible && *visible) return label;
  }
  return std::nullopt;
}

std::string label_or_main(const std::optional<std::string>& label) { return label ? *label : "main"; }

void handle_window_event(const platform::AppHandle& app, const platform::Window& window,
                         const std::string& label, platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::Moved:
    case platform::WindowEventKind::Resized:
      on_moved_or_resized(app, window, label);
      break;
    case platform::WindowEventKind::FocusChanged:
      // A loss of focus changes nothing, so the label survives while another program is in front,
      // and `front_window` can fall back on it.
      if (event.focused) {
        Windows& registry = state_windows(app);
        std::lock_guard lock(registry.mutex);
        registry.last_focused = label;
      }
      break;
    case platform::WindowEventKind::CloseRequested:
      on_close_requested(app, window, label, event);
      break;
    case platform::WindowEventKind::Destroyed:
    case platform::WindowEventKind::ScaleChanged:
    case platform::WindowEventKind::FileDrop:
    case platform::WindowEventKind::ThemeChanged:
      break;
  }
}

}  // namespace brovanite
