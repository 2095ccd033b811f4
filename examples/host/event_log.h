// The example host's log of protocol lines, both the shell's and its own, which the page polls
// to show what passed. Safe to use from any thread; keeps only the most recent lines.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace example_host {

struct Event {
  std::uint64_t seq;  // 1 for the first line, then counting up
  std::string from;   // "shell" for lines the shell wrote, "host" for lines this host wrote
  std::string line;   // as it passed, without its line end
};

struct EventLog {
  std::mutex mutex;
  std::deque<Event> events;  // oldest first
  std::uint64_t next_seq = 1;
};

inline constexpr size_t kMaxEvents = 500;

void add_event(EventLog& log, std::string from, std::string line);

/// {"events": [{"from", "line", "seq"}, ...], "next": the seq to ask for next time} with every
/// kept event whose seq is at least `since`, oldest first.
nlohmann::json events_since(EventLog& log, std::uint64_t since);

}  // namespace example_host
