// Creating the shell's windows: the address a window loads, the description every window starts
// from, the placement rule for saved bounds, opening the window of one record, the main window at
// start, and attaching the per-window event handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window/window.h"
#include "src/windows/registry.h"

namespace brovanite {

inline constexpr double kMinInnerWidth = 1080;
inline constexpr double kMinInnerHeight = 700;
inline constexpr double kDefaultInnerWidth = 1440;
inline constexpr double kDefaultInnerHeight = 900;

/// The largest window size the window system can make (X11 counts in signed 16 bits).
inline constexpr double kMaxWindowSystemSize = 32767;

/// The refusal of every new window until the host's address is known.
inline constexpr const char* kStillStartingText = "Brovanite is still starting.";

/// host_url, "?" (or "&" when host_url holds a "?"), "window=" and the label, then "&space=" and
/// the space when one is given and it passes the space rule. Nothing is escaped.
std::string window_url(std::string_view host_url, std::string_view label,
                       const std::optional<std::string>& space);

/// The description every window starts from: label and page, the title "Brovanite", the minimum
/// inner size 1080 x 700 and the page-policy new-window handler. Size, position and visibility are
/// the caller's.
platform::WindowDesc window_builder(const platform::AppHandle& app, std::string label,
                                    platform::WindowPage page);

/// The placement rule: bounds whose top-left corner is on a monitor give that position and an inner
/// size of at least 1080 x 700 (a NaN width or height gives the minimum), and at most what the
/// monitors span together (no more than the window system can make); otherwise 1440 x 900,
/// centred.
void place_window(const platform::AppHandle& app, platform::WindowDesc& desc,
                  const std::optional<Bounds>& bounds);

/// Creates the window of one record at the host's address and attaches the event handler. Fails
/// with "Brovanite is still starting." before the host is ready, with the URL parser's text when
/// the address does not parse, or with the framework's text when the window cannot be built.
/// Neither shows, focuses nor titles the window beyond its visible flag (BROVANITE_HIDDEN).
platform::Status open_window(const platform::AppHandle& app, const std::string& label,
                             const std::optional<std::string>& space, const std::optional<Bounds>& bounds);

/// Registers `handle_window_event` as the window's event handler; a failure to queue is ignored.
void watch_window(const platform::AppHandle& app, const platform::Window& window);

/// The main window at start: "main" showing the loading page "index.html", hidden only when
/// BROVANITE_HIDDEN is "1", placed by the first record's bounds, watched. Main thread.
platform::Result<platform::Window> create_main_window(const platform::AppHandle& app);

}  // namespace brovanite
