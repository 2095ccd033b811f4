#include "src/windows/geometry.h"

#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace brovanite {

std::optional<Bounds> window_bounds(const platform::Window& window) {
  auto scale = platform::window_scale_factor(window);
  if (!scale) return std::nullopt;
  auto outer = platform::window_outer_position(window);
  if (!outer) return std::nullopt;
  auto inner = platform::window_inner_size(window);
  if (!inner) return std::nullopt;
  if (auto minimized = platform::window_is_minimized(window); minimized && *minimized) return std::nullopt;
  if (auto fullscreen = platform::window_is_fullscreen(window); fullscreen && *fullscreen)
    return std::nullopt;
  // A scale factor that is not positive and finite would turn the bounds into infinities or NaN,
  // which windows.json cannot hold as numbers; such a measurement is no measurement.
  if (!(std::isfinite(*scale) && *scale > 0)) return std::nullopt;
  double w = inner->width / *scale;
  double h = inner->height / *scale;
  if (w < kMinMeasuredSize || h < kMinMeasuredSize) return std::nullopt;
  return Bounds{outer->x / *scale, outer->y / *scale, w, h};
}

std::vector<MonitorRect> monitor_rects(const platform::AppHandle& app) {
  auto monitors = platform::available_monitors(app);
  if (!monitors) return {};
  std::vector<MonitorRect> rects;
  rects.reserve(monitors->size());
  for (const platform::Monitor& m : *monitors) rects.push_back(MonitorRect{m.x, m.y, m.width, m.height});
  return rects;
}

bool on_screen(double x, double y, const std::vector<MonitorRect>& monitors) {
  for (const MonitorRect& m : monitors) {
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
    for (const Win& win : registry.wins) labels.push_back(win.label);
  }
  std::vector<std::pair<std::string, Bounds>> measured;
  for (const std::string& label : labels) {
    if (auto bounds = current_bounds_of(app, label)) measured.emplace_back(label, *bounds);
  }
  std::lock_guard lock(registry.mutex);
  for (const auto& [label, bounds] : measured) {
    for (Win& win : registry.wins) {
      if (win.label == label) {
        win.bounds = bounds;
        break;
      }
    }
  }
}

}  // namespace brovanite
