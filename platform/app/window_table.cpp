/*
 * Carries window-table calls from the layer above to the `AppCore` behind an `AppHandle`. The
 * functions that touch the table hold `windows_mu` for one lookup or change and answer with ids or
 * `Window` values, not references into the maps. `add_window_entry` yields the id that the setters
 * and `remove_window_entry` take later. The icon getter takes no lock, because the context is
 * fixed before the loop runs.
 */
#include "platform/app/window_table.h"

#include "platform/app/app_core.h"

namespace platform {

Result<std::uint64_t> add_window_entry(const AppHandle& app, WindowEntry entry) {
  AppCore& core = app.core();
  // `add_window` does not lock by itself; one lock around its label check and insertion keeps two
  // threads from taking the same label.
  std::lock_guard lock(core.windows_mu);
  return core.add_window(std::move(entry));
}

void remove_window_entry(const AppHandle& app, std::uint64_t id) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  core.drop_window(id);
}

bool has_window_entry(const AppHandle& app, std::uint64_t id) {
  // Asked before every window query and command: no copy of the entry and its handlers.
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  return core.windows.contains(id);
}

std::optional<Window> find_window_entry(const AppHandle& app, std::string_view label) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  auto it = core.window_ids.find(label);
  if (it == core.window_ids.end()) return std::nullopt;
  return Window{app, it->first, it->second};
}

std::vector<Window> window_entries(const AppHandle& app) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  std::vector<Window> out;
  // This is a snapshot: a window may be gone by the time the caller uses its handle.
  for (const auto& [id, e] : core.windows) out.push_back(Window{app, e.label, id});
  return out;
}

namespace {

// `slot` is a pointer to member, so one lookup serves each kind of handler.
template <class Handler>
void set_entry_handler(const AppHandle& app, std::uint64_t id, Handler WindowEntry::*slot, Handler handler) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  auto it = core.windows.find(id);
  if (it != core.windows.end()) it->second.*slot = std::move(handler);
}

}  // namespace

void set_window_event_handler(const AppHandle& app, std::uint64_t id, WindowEventHandler handler) {
  set_entry_handler(app, id, &WindowEntry::handler, std::move(handler));
}

void set_window_page_load_handler(const AppHandle& app, std::uint64_t id, PageLoadHandler handler) {
  set_entry_handler(app, id, &WindowEntry::on_page_load, std::move(handler));
}

const std::optional<RgbaImage>& app_window_icon(const AppHandle& app) {
  static const std::optional<RgbaImage> no_icon;
  const AppCore& core = app.core();
  return core.context ? core.context->window_icon : no_icon;
}

}  // namespace platform
