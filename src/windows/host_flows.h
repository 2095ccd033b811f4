// What the host asks of the windows: reopening the saved windows once it is ready, opening (or
// focusing) the window of a space, the list of spaces, each window's space and name, and focusing
// or closing a window. The message effects run on the host-output thread and hand their window
// work to the main thread; `open_space_window` runs on a request thread of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/window/window.h"
#include "src/windows/registry.h"

namespace brovanite {

/// Most spaces kept from one "spaces" message, and the most characters of a space's name.
inline constexpr std::size_t kMaxSpaces = 50;
inline constexpr std::size_t kMaxSpaceNameChars = 80;
/// How far a new window is moved from the window that asked for it, in x and in y.
inline constexpr double kCascadeOffset = 28;

/// Main thread, once the host is ready: stores the host's address, points "main" at it, reopens
/// every saved window (a failure is reported on standard error and drops the record), refreshes
/// the titles, captures and saves the bounds, and focuses "main".
void reopen_windows(const platform::AppHandle& app, const std::string& host_address);

/// The "open-window" request: {"error": "That is not a space."}, {"focused": label} when a record
/// already shows the space, {"error": "Brovanite is still starting."} (nothing appended) before
/// the host's address is known, {"opened": label} for a new window cascaded from `from`, or
/// {"error": text} when it could not be opened. The new record is appended in the same hold of
/// the lock that chooses its label, so concurrent requests never share a label or a space.
platform::Json open_space_window(const platform::AppHandle& app, const std::string& space,
                                 const std::string& from);

/// The items of a "spaces" value that have a valid "id" and a string "name" (cut to 80
/// characters), at most 50; anything but an array gives none.
std::vector<Space> parse_spaces(const platform::Json& spaces);

/// The "spaces" message: replaces the space list and refreshes the titles on the main thread.
void apply_spaces(const platform::AppHandle& app, const platform::Json& message);

/// The "window-space" message: sets a record's space and name, saves, refreshes the titles.
void apply_window_space(const platform::AppHandle& app, const platform::Json& message);

/// The "focus-window" message: focuses "window" (or "main") on the main thread.
void apply_focus_window(const platform::AppHandle& app, const platform::Json& message);

/// The "close-window" message: asks the window to close ("main" never), through the close rules.
void apply_close_window(const platform::AppHandle& app, const platform::Json& message);

}  // namespace brovanite
