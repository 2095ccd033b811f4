/*
 * Cuts a byte stream into lines held in one buffer, where the bytes from pos_ up to end_ are still
 * unread. A refill happens only when that range is empty, since it overwrites the buffer from its
 * start. A line found whole in the buffer is handed out as a view into it; one that spans refills
 * is gathered in carry_ and viewed there. The end of the stream, a failed read and invalid UTF-8
 * set done_.
 */
#include "platform/base/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/text.h"

namespace platform {

LineReader::LineReader(Fd fd) : fd_(std::move(fd)), buf_(new char[kLineReaderBufferSize]) {}

bool LineReader::has_buffered_line() const {
  if (done_ || !buf_ || pos_ >= end_) return false;
  if (has_hint_ && newline_hint_ >= pos_ && newline_hint_ < end_) return true;
  const auto* newline = static_cast<const char*>(std::memchr(buf_.get() + pos_, '\n', end_ - pos_));
  if (newline == nullptr) return false;
  newline_hint_ = static_cast<std::size_t>(newline - buf_.get());
  has_hint_ = true;
  return true;
}

std::string_view LineReader::buffered_lines() const {
  // carry_ keeps a line that spanned refills until next_line_view runs again, so right after such
  // a line this is empty even when whole lines are buffered.
  if (done_ || !buf_ || pos_ >= end_ || !carry_.empty()) return {};
  const char* start = buf_.get() + pos_;
  const auto* last = static_cast<const char*>(::memrchr(start, '\n', end_ - pos_));
  if (last == nullptr) return {};
  return std::string_view(start, static_cast<std::size_t>(last - start) + 1);
}

void LineReader::skip_buffered(std::size_t bytes) {
  pos_ += std::min(bytes, end_ - pos_);
  has_hint_ = false;
}

Result<std::optional<std::string>> LineReader::next_line() {
  auto line = next_line_view();
  if (!line) return std::unexpected(line.error());
  if (!*line) return std::nullopt;
  return std::string(**line);
}

Result<std::optional<std::string_view>> LineReader::next_line_view() {
  if (done_) return std::nullopt;
  // One very long line must not keep its storage for the rest of the stream.
  if (carry_.capacity() > (std::size_t{1} << 20)) std::string().swap(carry_);
  carry_.clear();
  std::string_view line;
  for (;;) {
    if (pos_ == end_) {
      const ssize_t n = ::read(fd_.get(), buf_.get(), kLineReaderBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        done_ = true;
        return fail(os_error_text(errno));
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      has_hint_ = false;
      if (n == 0) {
        // Leaving the loop here skips the "\r" removal below: a stream ending in "ab\r" gives
        // "ab\r".
        done_ = true;
        if (carry_.empty()) return std::nullopt;
        line = carry_;  // the last line, without "\n"
        break;
      }
    }
    const char* start = buf_.get() + pos_;
    const char* newline = has_hint_ && newline_hint_ >= pos_ && newline_hint_ < end_
                              ? buf_.get() + newline_hint_
                              : static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    has_hint_ = false;
    if (newline == nullptr) {
      carry_.append(start, end_ - pos_);
      pos_ = end_;
      continue;
    }
    // With pos_ at 10 and the newline at index 14, length is 4 and pos_ becomes 15.
    const auto length = static_cast<std::size_t>(newline - start);
    pos_ += length + 1;
    if (carry_.empty()) {
      line = std::string_view(start, length);
    } else {
      carry_.append(start, length);
      line = carry_;
    }
    // Done on the joined line, so a "\r" ending one refill and a "\n" starting the next still pair
    // up.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    break;
  }
  // Checked on the complete line, because a refill may split a multi-byte character.
  if (!is_valid_utf8(line)) {
    done_ = true;
    return fail(std::string(kInvalidUtf8Text));
  }
  return line;
}

}  // namespace platform
