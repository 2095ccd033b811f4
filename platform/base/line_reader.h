// Reads lines of UTF-8 text from a pipe or file through one 8192-byte buffer. A line is the bytes up
// to a "\n"; the "\n" and one "\r" directly before it are not part of it (a "\r" elsewhere is an
// ordinary byte). At the end of the stream the bytes after the last "\n" form a last line; an empty
// remainder forms none. Lines have no length limit.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/result.h"

namespace platform {

inline constexpr std::size_t kLineReaderBufferSize = 8192;

/// Owns its descriptor (closed when the reader is destroyed). Moving the reader keeps the bytes it
/// has already buffered, so it can be handed to another thread mid-stream without losing any.
class LineReader {
 public:
  explicit LineReader(Fd fd);
  LineReader(LineReader&&) noexcept = default;
  LineReader& operator=(LineReader&&) noexcept = default;

  /// The next line; nothing at the end of the stream. A line that is not valid UTF-8 gives the error
  /// "stream did not contain valid UTF-8", a failed read the system's error text; after either
  /// error the reader is done and answers nothing from then on. Interrupted reads are repeated.
  Result<std::optional<std::string>> next_line();

  /// `next_line` without a copy: the line as a view into the reader's own storage, valid until the
  /// next call on the reader (or its move or destruction). Same lines, same errors.
  Result<std::optional<std::string_view>> next_line_view();

  int fd() const { return fd_.get(); }

  /// The whole lines already buffered, each with its "\n" (and any "\r" before it), as one view;
  /// empty when none is or when a line begun before the buffer's start is still open. Nothing is
  /// read or checked: a caller that handles lines in bulk checks them itself, then passes what it
  /// handled to `skip_buffered`.
  std::string_view buffered_lines() const;
  /// Consumes the first `bytes` of `buffered_lines()` (at most its size, ending at a "\n").
  void skip_buffered(std::size_t bytes);

  /// True when a whole line is already buffered, so that `next_line` answers without reading.
  /// Lets a caller that batches its own output flush it before a read that may block.
  bool has_buffered_line() const;

 private:
  Fd fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;  // first unread byte in buf_
  std::size_t end_ = 0;  // one past the last buffered byte
  std::string carry_;    // a line that spans refills of buf_, gathered here
  // Where `has_buffered_line` last found a "\n" (an index into buf_, valid while >= pos_ and
  // < end_), so that the next line need not be searched for twice.
  mutable std::size_t newline_hint_ = 0;
  mutable bool has_hint_ = false;
  bool done_ = false;
};

}  // namespace platform
