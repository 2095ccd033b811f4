/*
 * Decides whether a host notification is shown and passes its title and body to the desktop.
 * Window labels are copied under the registry lock, then looked up and queried one by one without
 * it; the first window the user is at ends the search.
 */
#include "src/main/host_notify.h"

#include <string>
#include <vector>

#include "platform/plugins/basic/notification.h"
#include "platform/window/window.h"
#include "src/main/host_lines.h"
#include "src/windows/registry.h"

namespace brovanite {

bool user_at_a_window(const platform::AppHandle& app) {
  std::vector<std::string> labels;
  {
    // The lock ends with this block: holding it through the queries below, which wait for the main
    // thread, could deadlock if that thread wanted the same mutex.
    Windows& registry = state_windows(app);
    std::lock_guard lock(registry.mutex);
    for (const Win& w : registry.wins) labels.push_back(w.label);
  }
  for (const std::string& label : labels) {
    std::optional<platform::Window> window = platform::webview_window_by_label(app, label);
    // A window may have closed since its label was copied.
    if (!window) continue;
    auto focused = platform::window_is_focused(*window);
    if (!focused || !*focused) continue;
    auto visible = platform::window_is_visible(*window);
    if (!visible || !*visible) continue;
    auto minimized = platform::window_is_minimized(*window);
    if (minimized && *minimized) continue;
    return true;
  }
  return false;
}

void handle_notify(const platform::AppHandle& app, const platform::Json& message) {
  NotifyMessage n = read_notify(message);
  // With "onlyAway" false the window queries are skipped altogether.
  if (n.only_away && user_at_a_window(app)) return;
  if (!notify_has_content(n)) return;
  // The tag only identifies the notification to the host; this system has nothing to attach it to.
  (void)platform::notification_show(app, n.title, n.body);
}

}  // namespace brovanite
