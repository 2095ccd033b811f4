// The core's table of open windows, as the window layer above reaches it: one entry per window
// (its label, the core's id and the handlers the core calls on the window's behalf), in order of
// creation. Every function is safe from any thread; the table's lock is held only inside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"
#include "platform/app/context.h"
#include "platform/app/window_types.h"
#include "platform/base/result.h"

namespace platform {

struct WindowEntry {
  std::string label;
  std::uint64_t id = 0;
  WindowEventHandler handler;
  NewWindowHandler on_new_window;
  PageLoadHandler on_page_load;
};

/// Adds an entry for a window about to be created and answers its fresh id; fails when a window
/// with the label exists. `entry.id` is ignored.
Result<std::uint64_t> add_window_entry(const AppHandle& app, WindowEntry entry);
void remove_window_entry(const AppHandle& app, std::uint64_t id);
bool has_window_entry(const AppHandle& app, std::uint64_t id);
/// The window with `label`, or nothing.
std::optional<Window> find_window_entry(const AppHandle& app, std::string_view label);
/// Every window in the table, in order of creation.
std::vector<Window> window_entries(const AppHandle& app);
/// Replaces the window's event handler; does nothing when the window is gone.
void set_window_event_handler(const AppHandle& app, std::uint64_t id, WindowEventHandler handler);
/// Replaces the window's page-load handler; does nothing when the window is gone.
void set_window_page_load_handler(const AppHandle& app, std::uint64_t id, PageLoadHandler handler);

/// The icon every window gets (from the application's context), or nothing.
const std::optional<RgbaImage>& app_window_icon(const AppHandle& app);

}  // namespace platform
