// Measuring windows and monitors in logical pixels: one window's bounds (none while minimised,
// full-screen or under 200 pixels), the monitors' rectangles, the test whether a saved top-left
// corner lies on a monitor, and the capture of every recorded window's bounds into the registry.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/window/window.h"
#include "src/windows/registry.h"

namespace brovanite {

/// A monitor's full rectangle in logical pixels (its own scale factor applied).
struct MonitorRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const MonitorRect&) const = default;
};

/// Smallest measured width and height kept as bounds.
inline constexpr double kMinMeasuredSize = 200;

/// The window's outer position and inner size divided by its scale factor. None when a query
/// fails, when the window is minimised or full-screen, when the size is under 200 in either
/// direction, or when the scale factor is not a positive finite number.
std::optional<Bounds> window_bounds(const platform::Window& window);

/// The monitors in the system's order; empty when they cannot be listed.
std::vector<MonitorRect> monitor_rects(const platform::AppHandle& app);

/// The smallest rectangle that holds every monitor; all zero for none.
MonitorRect monitors_span(const std::vector<MonitorRect>& monitors);

/// True when (x, y) lies on some monitor with the margins: 80 left and right, 10 above the top
/// edge, 40 above the bottom edge. NaN coordinates are on no monitor.
bool on_screen(double x, double y, const std::vector<MonitorRect>& monitors);

/// The bounds of the window labelled `label`, when it exists and can be measured.
std::optional<Bounds> current_bounds_of(const platform::AppHandle& app, std::string_view label);

/// Measures every open window that has a record and stores the results; the others keep theirs.
/// Saves nothing. The lock is not held while measuring.
void capture_bounds(const platform::AppHandle& app);

}  // namespace brovanite
