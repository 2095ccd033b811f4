/*
 * Appends and polls share the log's mutex, so numbering and storing a line are one step and the
 * deque stays sorted by `seq`.
 */
#include "examples/host/event_log.h"

#include <utility>

namespace example_host {

void add_event(EventLog& log, std::string from, std::string line) {
  std::lock_guard lock(log.mutex);
  log.events.push_back(Event{log.next_seq++, std::move(from), std::move(line)});
  if (log.events.size() > kMaxEvents) log.events.pop_front();
}

nlohmann::json events_since(EventLog& log, std::uint64_t since) {
  nlohmann::json events = nlohmann::json::array();
  std::lock_guard lock(log.mutex);
  for (const Event& event : log.events) {
    if (event.seq >= since)
      events.push_back({{"seq", event.seq}, {"from", event.from}, {"line", event.line}});
  }
  // Read under the same lock as the events, so passing it back as `since` repeats no line.
  return {{"events", std::move(events)}, {"next", log.next_seq}};
}

}  // namespace example_host
