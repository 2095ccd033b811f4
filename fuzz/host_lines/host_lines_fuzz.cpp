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
#include <vector>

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

/// The lines a reader must give for `bytes`, worked out the plain way: split at "\n", drop one "\r"
/// before it, keep a non-empty remainder, stop before the first line that is not UTF-8.
std::vector<std::string> reference_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t newline = bytes.find('\n', at);
    std::string line;
    if (newline == std::string_view::npos) {
      line = std::string(bytes.substr(at));
      at = bytes.size();
    } else {
      line = std::string(bytes.substr(at, newline - at));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at = newline + 1;
    }
    if (!platform::is_valid_utf8(line)) break;
    lines.push_back(std::move(line));
  }
  return lines;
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
  const std::vector<std::string> expected =
      reference_lines(std::string_view(reinterpret_cast<const char*>(data), size));
  std::deque<std::string> tail;
  std::size_t index = 0;
  for (;;) {
    // The reader answers whether a whole line is buffered when asked, as the echo does before
    // each read; asking must not change the lines it gives.
    const bool buffered = (data[0 % (size ? size : 1)] & 1) != 0 && reader.has_buffered_line();
    auto line = reader.next_line_view();
    if (!line) break;  // a line that is not UTF-8 (a buffered one too) ends the reader
    if (!*line) {
      check(!buffered);
      break;
    }
    check(index < expected.size() && **line == expected[index]);
    ++index;
    one_line(std::string(**line), tail);
  }
  check(index == expected.size());
  return 0;
}
