#include "platform/base/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/text.h"

namespace platform {

LineReader::LineReader(Fd fd) : fd_(std::move(fd)), buf_(new char[kLineReaderBufferSize]) {}

bool LineReader::has_buffered_line() const {
  return !done_ && buf_ && pos_ < end_ && std::memchr(buf_.get() + pos_, '\n', end_ - pos_) != nullptr;
}

Result<std::optional<std::string>> LineReader::next_line() {
  if (done_) return std::nullopt;
  std::string line;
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
      if (n == 0) {
        done_ = true;
        if (line.empty()) return std::nullopt;
        break;  // the last line, without "\n"
      }
    }
    const char* start = buf_.get() + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    if (newline == nullptr) {
      line.append(start, end_ - pos_);
      pos_ = end_;
      continue;
    }
    line.append(start, static_cast<std::size_t>(newline - start));
    pos_ += static_cast<std::size_t>(newline - start) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    break;
  }
  if (!is_valid_utf8(line)) {
    done_ = true;
    return fail(std::string(kInvalidUtf8Text));
  }
  return line;
}

}  // namespace platform
