#include "src/main/echo.h"

#include "platform/base/files.h"

namespace brovanite {
namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

void EchoSink::add_line(std::string_view line) {
  pending_.append(line);
  pending_.push_back('\n');
  if (pending_.size() >= kFlushAt) flush();
}

void EchoSink::flush() {
  if (pending_.empty()) return;
  (void)platform::fd_write_all(fd_, pending_);
  pending_.clear();
}

}  // namespace brovanite
