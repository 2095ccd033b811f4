// Writing lines to one of the process's own outputs (standard output or error) without ever
// waiting on a reader that does not read: on a pipe or socket that is full, the lines that do not
// fit are dropped rather than waited for. Files and terminals are written as usual.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/base/files.h"

namespace platform {

/// A line already begun when its output fills up gets this long to be finished, so that a slow
/// reader sees whole lines rather than pieces. One that is not finished by then is cut, and the
/// output's next write ends it with a "\n" first, so the lines after it stay whole.
inline constexpr std::chrono::milliseconds kLineFinishWait{100};

class LineOutput {
 public:
  /// `fd` stays the caller's; a full pipe behind it is written through a second, non-blocking
  /// description of the same pipe, so the caller's own description is left as it is.
  explicit LineOutput(int fd);

  /// Writes `lines` (whole lines, each ending in "\n") and answers how many bytes went out: all
  /// of them, unless the output is full or fails. A line begun is finished first (waiting up to
  /// `kLineFinishWait`); the rest is dropped. A failed output (closed, or any error but a full one)
  /// answers the bytes written before it.
  std::size_t write_lines(std::string_view lines) { return write_lines(lines, {}); }
  /// The same for the lines `first` + `second`, written as one text without joining them first
  /// (a long line and its "\n").
  std::size_t write_lines(std::string_view first, std::string_view second);

  /// True when the last `write_lines` stopped at a full output (not at an error).
  bool was_full() const { return full_; }

 private:
  int fd_;
  Fd nonblocking_;  // valid for a pipe
  bool socket_ = false;
  bool full_ = false;
  bool cut_ = false;  // a line was left unfinished
};

}  // namespace platform
