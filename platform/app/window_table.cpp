#include "platform/app/window_table.h"

#include "platform/app/app_core.h"

namespace platform {

Result<std::uint64_t> add_window_entry(const AppHandle& app, WindowEntry entry) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  for (const auto& [_, e] : core.windows) {
    if (e.label == entry.label) return fail("a window with label `" + entry.label + "` already exists");
  }
  entry.id = core.next_window_id++;
  std::uint64_t id = entry.id;
  core.windows.emplace(id, std::move(entry));
  return id;
}

void remove_window_entry(const AppHandle& app, std::uint64_t id) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  core.windows.erase(id);
}

bool has_window_entry(const AppHandle& app, std::uint64_t id) { return app.core().entry(id).has_value(); }

std::optional<Window> find_window_entry(const AppHandle& app, std::string_view label) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  for (const auto& [id, e] : core.windows) {
    if (e.label == label) return Window{app, e.label, id};
  }
  return std::nullopt;
}

std::vector<Window> window_entries(const AppHandle& app) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  std::vector<Window> out;
  for (const auto& [id, e] : core.windows) out.push_back(Window{app, e.label, id});
  return out;
}

void set_window_event_handler(const AppHandle& app, std::uint64_t id, WindowEventHandler handler) {
  AppCore& core = app.core();
  std::lock_guard lock(core.windows_mu);
  auto it = core.windows.find(id);
  if (it != core.windows.end()) it->second.handler = std::move(handler);
}

const std::optional<RgbaImage>& app_window_icon(const AppHandle& app) {
  static const std::optional<RgbaImage> no_icon;
  const AppCore& core = app.core();
  return core.context ? core.context->window_icon : no_icon;
}

}  // namespace platform
