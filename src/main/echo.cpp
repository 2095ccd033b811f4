/*
 * Gathers lines in a buffer, passes them on in large pieces or at a flush, and counts those a full
 * output did not take. `plain_lines_run` finds the leading part of a block that can skip the
 * line-by-line path. No lock guards the buffer or the count, so a sink must stay with one thread
 * at a time.
 */
#include "src/main/echo.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"

namespace brovanite {
namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::string_view kReservedStart = "BROVANITE_";

}  // namespace

EchoSink::~EchoSink() {
  // Flushed before the count is read, since this last write can drop lines too.
  flush();
  if (dropped_ > 0) {
    std::string text = std::to_string(dropped_) + " lines of the host's output were dropped: the shell's " +
                       (fd_ == STDERR_FILENO ? "standard error" : "standard output") + " was not read\n";
    (void)platform::LineOutput(STDERR_FILENO).write_lines(text);
  }
}

void EchoSink::add_line(std::string_view line) {
  if (line.size() >= kFlushAt) {
    // Written as it stands: gathered, it would leave the buffer at its size for the rest of the run.
    flush();
    return write_out(line, "\n");
  }
  pending_.append(line);
  pending_.push_back('\n');
  if (pending_.size() >= kFlushAt) flush();
}

void EchoSink::add_lines(std::string_view lines) {
  // Only with an empty buffer: otherwise the block would overtake lines gathered earlier.
  if (pending_.empty() && lines.size() >= kFlushAt) return write_out(lines, {});
  pending_.append(lines);
  if (pending_.size() >= kFlushAt) flush();
}

void EchoSink::flush() {
  if (pending_.empty()) return;
  write_out(pending_, {});
  pending_.clear();
}

void EchoSink::write_out(std::string_view first, std::string_view second) {
  const std::size_t written = out_.write_lines(first, second);
  // Text lost to a failure other than a full output is not counted.
  if (!out_.was_full()) return;
  auto count_lines = [](std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  const std::size_t before = dropped_;
  // Counts the newlines left unwritten: with "ab" and "\n" and 2 bytes written, the rest is "\n",
  // so one line was dropped.
  if (written < first.size()) {
    dropped_ += count_lines(first.substr(written)) + count_lines(second);
  } else {
    dropped_ += count_lines(second.substr(written - first.size()));
  }
  if (before == 0 && dropped_ > 0) {
    (void)platform::LineOutput(STDERR_FILENO)
        .write_lines(std::string("the shell's ") +
                     (fd_ == STDERR_FILENO ? "standard error" : "standard output") +
                     " is not being read: the host's lines that do not fit are dropped\n");
  }
}

std::string_view plain_lines_run(std::string_view lines) {
  if (lines.empty()) return {};
  std::size_t end = lines.size();
  if (const void* cr = std::memchr(lines.data(), '\r', lines.size())) {
    end = static_cast<std::size_t>(static_cast<const char*>(cr) - lines.data());
  }
  // Searching for the reserved start anywhere, then checking it begins a line, is far quicker than
  // looking at every line.
  for (std::size_t from = 0; from < end;) {
    const std::size_t at = lines.substr(0, end).find(kReservedStart, from);
    if (at == std::string_view::npos) break;
    if (at == 0 || lines[at - 1] == '\n') {
      end = at;
      break;
    }
    from = at + 1;
  }
  // Back to the end of the last whole line before the cut.
  std::string_view run = lines.substr(0, end);
  // Drops a line the cut went through: "a\nb\r\n" is cut at 3, before the "\r", and gives "a\n".
  const std::size_t last = run.rfind('\n');
  run = last == std::string_view::npos ? std::string_view() : run.substr(0, last + 1);
  // One invalid byte refuses the whole run, including the valid lines before it.
  if (!platform::is_valid_utf8(run)) return {};
  return run;
}

}  // namespace brovanite
