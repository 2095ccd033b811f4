/*
 * Measures windows and monitors and compares saved positions with the present screens.
 * `window_bounds` runs all its queries in one main-thread step, and `capture_bounds` uses it for
 * each recorded label, then stores the results in the registry. The monitor functions work on
 * plain rectangles and touch no shared state.
 */
#include "src/windows/geometry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace brovanite {

namespace {

// The five queries, answered in place on the main thread.
std::optional<Bounds> measure(const platform::Window& window) {
  auto scale = platform::window_scale_factor(window);
  if (!scale) return std::nullopt;
  auto outer = platform::window_outer_position(window);
  if (!outer) return std::nullopt;
  auto inner = platform::window_inner_size(window);
  if (!inner) return std::nullopt;
  // The minimised and full-screen queries are lenient: if one fails the window counts as neither,
  // while a failed scale, position or size query above ends the measurement.
  if (auto minimized = platform::window_is_minimized(window); minimized && *minimized) return std::nullopt;
  if (auto fullscreen = platform::window_is_fullscreen(window); fullscreen && *fullscreen)
    return std::nullopt;
  // A scale factor that is not positive and finite would turn the bounds into infinities or NaN,
  // which windows.json cannot hold as numbers; such a measurement is no measurement.
  if (!(std::isfinite(*scale) && *scale > 0)) return std::nullopt;
  // An inner width of 2160 at a scale factor of 1.5 becomes 1440 logical pixels. The lower limit
  // is tested on this result, so 300 pixels at scale 2 count as 150 and are refused.
  double w = inner->width / *scale;
  double h = inner->height / *scale;
  if (w < kMinMeasuredSize || h < kMinMeasuredSize) return std::nullopt;
  return Bounds{outer->x / *scale, outer->y / *scale, w, h};
}

}  // namespace

std::optional<Bounds> window_bounds(const platform::Window& window) {
  // One main-thread step: a scale change between the queries would mix two scale factors.
  auto bounds = platform::main_thread_query<std::optional<Bounds>>(
      window.app, [&window]() -> platform::Result<std::optional<Bounds>> { return measure(window); });
  // The outer result tells whether the main-thread step succeeded, the inner optional whether the
  // window could be measured; both failures become none.
  return bounds ? *bounds : std::nullopt;
}

std::vector<MonitorRect> monitor_rects(const platform::AppHandle& app) {
  auto monitors = platform::available_monitors(app);
  if (!monitors) return {};
  std::vector<MonitorRect> rects;
  rects.reserve(monitors->size());
  for (const platform::Monitor& m : *monitors) rects.push_back(MonitorRect{m.x, m.y, m.width, m.height});
  return rects;
}

MonitorRect monitors_span(const std::vector<MonitorRect>& monitors) {
  if (monitors.empty()) return {};
  // Starting from the first monitor and not from zero keeps the origin out of the span when no
  // monitor covers it. Monitors at (-1920, 0) of 1920 x 1080 and at (0, 0) of 2560 x 1440 span x
  // -1920, y 0, 4480 x 1440.
  double left = monitors.front().x, top = monitors.front().y;
  double right = left + monitors.front().w, bottom = top + monitors.front().h;
  for (const MonitorRect& m : monitors) {
    left = std::min(left, m.x);
    top = std::min(top, m.y);
    right = std::max(right, m.x + m.w);
    bottom = std::max(bottom, m.y + m.h);
  }
  return MonitorRect{left, top, right - left, bottom - top};
}

bool on_screen(double x, double y, const std::vector<MonitorRect>& monitors) {
  for (const MonitorRect& m : monitors) {
    // On a monitor at (0, 0) of 1920 x 1080, x must be above -80 and below 1840, and y from -10 to
    // just under 1040.
    if (x + 80 > m.x && x < m.x + m.w - 80 && y >= m.y - 10 && y < m.y + m.h - 40) return true;
  }
  return false;
}

std::optional<Bounds> current_bounds_of(const platform::AppHandle& app, std::string_view label) {
  auto window = platform::webview_window_by_label(app, label);
  if (!window) return std::nullopt;
  return window_bounds(*window);
}

void capture_bounds(const platform::AppHandle& app) {
  Windows& registry = state_windows(app);
  std::vector<std::string> labels;
  {
    std::lock_guard lock(registry.mutex);
    // Only labels are copied, because measuring waits for the main thread, whose event handlers
    // take this lock.
    for (const Win& win : registry.wins) labels.push_back(win.label);
  }
  std::vector<std::pair<std::string, Bounds>> measured;
  for (const std::string& label : labels) {
    if (auto bounds = current_bounds_of(app, label)) measured.emplace_back(label, *bounds);
  }
  std::lock_guard lock(registry.mutex);
  for (const auto& [label, bounds] : measured) {
    // A record may have been removed while the lock was free, so each is looked up again and a
    // missing one is skipped.
    if (Win* win = find_win(registry.wins, label)) win->bounds = bounds;
  }
}

}  // namespace brovanite
