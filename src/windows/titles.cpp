/*
 * Works out titles from a snapshot of the registry and applies them in a posted task. Records and
 * spaces are copied under the lock, which is released before the titles are built and posted, so
 * no window call here runs while it is held.
 */
#include "src/windows/titles.h"

#include <mutex>
#include <utility>

#include "platform/window/window.h"

namespace brovanite {

std::string window_title(const std::vector<Win>& records, std::size_t index,
                         const std::vector<Space>& spaces) {
  // A single record returns before index is used; otherwise index must be below records.size(), so
  // an empty list is not allowed.
  if (records.size() == 1) return "Brovanite";
  const Win& win = records[index];
  std::string title = "Brovanite \u2014 ";
  if (!win.name.empty()) return title + win.name;
  for (const Space& space : spaces) {
    if (space.id == win.space) return title + space.name;
  }
  if (win.space == "personal" || win.space.empty()) return title + "Personal";
  return title + win.space;
}

void refresh_titles(const platform::AppHandle& app) {
  Windows& registry = state_windows(app);
  std::vector<Win> records;
  std::vector<Space> spaces;
  {
    std::lock_guard lock(registry.mutex);
    records = clone_wins(registry.wins);
    spaces = clone_space_list(registry.space_list);
  }
  std::vector<std::pair<std::string, std::string>> titles;
  titles.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    titles.emplace_back(records[i].label, window_title(records, i, spaces));
  }
  // Every title in one main-thread step; a failure to post it is ignored.
  (void)platform::send_to_event_loop(app, [app, titles = std::move(titles)] {
    for (const auto& [label, title] : titles) {
      // The window may have closed since the snapshot; its label is then skipped.
      if (auto window = platform::webview_window_by_label(app, label)) {
        (void)platform::window_set_title(*window, title);
      }
    }
  });
}

std::function<void()> refresh_titles_task(const platform::AppHandle& app) {
  return [app] { refresh_titles(app); };
}

}  // namespace brovanite
