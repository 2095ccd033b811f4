#include "src/main/host_errors.h"

#include "platform/base/text.h"
#include "src/main/echo.h"

namespace brovanite {
namespace {

/// At most `bytes` of valid UTF-8 `text`, cut before a character rather than inside one.
std::string_view cut_at_char(std::string_view text, std::size_t bytes) {
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

void remember_error_line(StderrTail& tail, std::string_view line) {
  if (line.size() > kStderrTailLineBytes) line = cut_at_char(line, kStderrTailLineBytes);
  std::lock_guard lock(tail.mu);
  if (tail.lines.size() >= kStderrTailLines) {
    // The oldest line's storage is reused, so a run of error lines allocates nothing.
    std::string reused = std::move(tail.lines.front());
    tail.lines.pop_front();
    reused.assign(line);
    tail.lines.push_back(std::move(reused));
  } else {
    tail.lines.emplace_back(line);
  }
}

void read_host_errors(platform::LineReader reader, std::shared_ptr<StderrTail> tail, int echo_fd) {
  {
    EchoSink echo(echo_fd);
    for (;;) {
      const bool wanted = tail->wanted.load(std::memory_order_relaxed);
      if (!wanted) echo_plain_lines(reader, echo);
      echo.flush_before_read(reader);
      auto line = reader.next_line_view();
      if (!line || !*line) break;
      // The echo comes before the lock, so a slow standard error never holds up the host start.
      echo.add_line(**line);
      if (wanted) remember_error_line(*tail, **line);
    }
  }
  std::lock_guard lock(tail->mu);
  tail->ended = true;
  tail->ended_cv.notify_all();
}

void wait_for_error_end(StderrTail& tail, std::chrono::milliseconds limit) {
  std::unique_lock lock(tail.mu);
  tail.ended_cv.wait_for(lock, limit, [&] { return tail.ended; });
}

std::vector<std::string> nonblank_lines(const std::deque<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (!platform::trim_unicode_ws(line).empty()) out.push_back(line);
  }
  return out;
}

std::optional<std::string> last_error_line(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (platform::to_lower_full(*it).find("error") != std::string::npos) return *it;
  }
  return std::nullopt;
}

std::string stopped_while_starting_text(const std::deque<std::string>& lines) {
  std::vector<std::string> kept = nonblank_lines(lines);
  std::optional<std::string> picked = last_error_line(kept);
  if (!picked && !kept.empty()) picked = kept.back();
  std::string text = "the Brovanite host stopped while starting";
  if (picked) {
    text += " \u2014 ";
    text += platform::trim_unicode_ws(*picked);
  }
  return text;
}

}  // namespace brovanite
