/*
 * Reads the file on a thread of its own, cuts it into lines and passes each one that parses as
 * JSON to the callback; the destructor stops and joins that thread.
 */
#include "platform/headless/control_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace platform::headless {

ControlFile::ControlFile(std::string path, std::function<void(Json)> on_line)
    : path_(std::move(path)), on_line_(std::move(on_line)) {
  thread_ = spawn_joinable_or_fatal([this] { follow(); });
}

ControlFile::~ControlFile() {
  // The flag is checked between reads, so the join first waits out a running callback or sleep.
  stop_.store(true);
  thread_.join();
}

void ControlFile::follow() {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string pending;
  char buf[4096];
  while (!stop_.load()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // A line can span two reads: its first part stays here until the newline arrives.
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string_view line(pending.data() + start, nl - start);
        if (auto value = json_parse(line)) on_line_(std::move(*value));
      }
      pending.erase(0, start);
      continue;
    }
    // At the end of the file: wait for more to be appended.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
}

}  // namespace platform::headless
