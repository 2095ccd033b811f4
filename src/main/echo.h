// The echo of the host's lines on the shell's own standard output and error. Lines are gathered
// and written in large pieces while more of them are already waiting in the reader, and flushed
// before the reader could block, so a flood costs few writes and a quiet host's line shows at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/line_reader.h"

namespace brovanite {

class EchoSink {
 public:
  explicit EchoSink(int fd) : fd_(fd) {}
  EchoSink(const EchoSink&) = delete;
  EchoSink& operator=(const EchoSink&) = delete;
  ~EchoSink() { flush(); }

  /// Adds the line and its "\n"; writes when enough has gathered.
  void add_line(std::string_view line);
  /// Writes what has gathered. A failed write drops it: the shell's own output being closed must
  /// not stop the host's lines from being read.
  void flush();
  /// Flushes unless `reader` holds another whole line (call it before each read).
  void flush_before_read(const platform::LineReader& reader) {
    if (!pending_.empty() && !reader.has_buffered_line()) flush();
  }

 private:
  int fd_;
  std::string pending_;
};

}  // namespace brovanite
