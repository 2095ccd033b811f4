// The host's output as the shell reads it: arbitrary bytes through the 8192-byte line reader, then
// each line through the rules of the host-output reader (message or echo, the route of a message,
// its id and notification keys) and of the ready wait, and the error lines through the tail that
// words a start failure. Checks the invariants those rules promise.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/text.h"
#include "src/main/host_errors.h"
#include "src/main/host_lines.h"

using namespace brovanite;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void one_line(const std::string& line, std::deque<std::string>& tail) {
  check(platform::is_valid_utf8(line));
  HostLine classified = classify_host_line(line);
  const bool prefixed = line.starts_with(kMessagePrefix);
  check(prefixed == (classified.kind != HostLineKind::Echo));
  if (classified.kind == HostLineKind::Message) {
    const platform::Json& m = classified.message;
    MessageRoute route = route_message(m);
    if (route != MessageRoute::Request) check(m.is_object() && m["op"].is_string());
    std::string id = request_id(m);
    if (!id.empty()) check(m.is_object() && m["id"] == id);
    NotifyMessage n = read_notify(m);
    if (!n.only_away) check(m["onlyAway"] == false);
    // The reply every request gets must always be writable.
    platform::Json reply{{"error", "unknown"}, {"re", id}};
    check(!platform::json_compact(reply).empty());
  }
  if (auto address = ready_line_address(line)) {
    check(line.starts_with(kReadyPrefix));
    check(platform::trim_unicode_ws(*address) == *address);
  }
  if (tail.size() == kStderrTailLines) tail.pop_front();
  tail.push_back(line);
  std::string text = stopped_while_starting_text(tail);
  check(text.starts_with("the Brovanite host stopped while starting"));
  check(platform::is_valid_utf8(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("host-output", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && !platform::fd_write_all(fd, std::string_view(reinterpret_cast<const char*>(data), size))) {
    ::close(fd);
    return 0;
  }
  ::lseek(fd, 0, SEEK_SET);
  platform::LineReader reader{platform::Fd(fd)};
  std::deque<std::string> tail;
  for (;;) {
    auto line = reader.next_line();
    if (!line || !*line) break;
    one_line(**line, tail);
  }
  return 0;
}
