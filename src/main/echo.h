// The echo of the host's lines on the shell's own standard output and error. Lines are gathered
// and written in large pieces while more of them are already waiting in the reader, and flushed
// before the reader could block, so a flood costs few writes and a quiet host's line shows at once.
// The echo never holds up the host link: when the shell's own output is a pipe that is full (nobody
// reads it), the lines that do not fit are dropped and counted, and standard error says so once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/line_output.h"
#include "platform/base/line_reader.h"

namespace brovanite {

class EchoSink {
 public:
  explicit EchoSink(int fd) : fd_(fd), out_(fd) {}
  EchoSink(const EchoSink&) = delete;
  EchoSink& operator=(const EchoSink&) = delete;
  ~EchoSink();

  /// Adds the line and its "\n"; writes when enough has gathered. A long line is written as it
  /// stands rather than gathered, so no buffer keeps its size.
  void add_line(std::string_view line);
  /// Adds whole lines, each already ending in "\n".
  void add_lines(std::string_view lines);
  /// Writes what has gathered. A failed write drops it: the shell's own output being closed must
  /// not stop the host's lines from being read.
  void flush();
  /// Flushes unless `reader` holds another whole line (call it before each read).
  void flush_before_read(const platform::LineReader& reader) {
    if (!pending_.empty() && !reader.has_buffered_line()) flush();
  }

  /// Lines dropped because the output was full.
  std::size_t dropped_lines() const { return dropped_; }

 private:
  void write_out(std::string_view first, std::string_view second);

  int fd_;
  platform::LineOutput out_;
  std::string pending_;
  std::size_t dropped_ = 0;
};

/// The longest run of whole lines at the start of `lines` (each ending in "\n") that can be
/// echoed as they stand: valid UTF-8, no "\r", and none beginning with "BROVANITE_" (message and
/// ready lines, and anything close to them, are left to the line-by-line path). Empty when the
/// first line is not such a line or when the run is not valid UTF-8.
std::string_view plain_lines_run(std::string_view lines);

/// Echoes the run of plain lines that `reader` already holds (see `plain_lines_run`) in one piece
/// and consumes it, so that only the lines after it are read one by one.
inline void echo_plain_lines(platform::LineReader& reader, EchoSink& echo) {
  if (std::string_view plain = plain_lines_run(reader.buffered_lines()); !plain.empty()) {
    echo.add_lines(plain);
    reader.skip_buffered(plain.size());
  }
}

}  // namespace brovanite
