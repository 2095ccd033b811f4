#include "platform/base/line_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

LineOutput::LineOutput(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    socket_ = true;
  } else if (S_ISFIFO(st.st_mode)) {
    // A new open file description of the same pipe: O_NONBLOCK on it does not reach the other
    // programs that share our standard output's description. No reader: the open fails (ENXIO),
    // and writes to the original then fail as they would anyway.
    nonblocking_ =
        Fd(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
}

std::size_t LineOutput::write_lines(std::string_view first, std::string_view second) {
  full_ = false;
  const bool may_block = !socket_ && !nonblocking_;
  const int fd = nonblocking_ ? nonblocking_.get() : fd_;
  if (cut_) {
    // One byte: written whole or not at all.
    const ssize_t n = socket_ ? ::send(fd, "\n", 1, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, "\n", 1);
    if (n != 1) {
      full_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      return 0;
    }
    cut_ = false;
  }
  const std::size_t total = first.size() + second.size();
  auto byte_at = [&](std::size_t i) { return i < first.size() ? first[i] : second[i - first.size()]; };
  std::size_t done = 0;
  std::size_t stop = total;  // shortened to the end of the begun line once the output fills
  bool finishing = false;
  std::chrono::steady_clock::time_point deadline;
  while (done < stop) {
    iovec parts[2];
    int count = 0;
    if (done < first.size()) {
      parts[count++] = {const_cast<char*>(first.data() + done), std::min(first.size(), stop) - done};
    }
    if (stop > first.size()) {
      const std::size_t from = std::max(done, first.size()) - first.size();
      parts[count++] = {const_cast<char*>(second.data() + from), stop - first.size() - from};
    }
    ssize_t n;
    if (socket_) {
      msghdr msg{};
      msg.msg_iov = parts;
      msg.msg_iovlen = static_cast<std::size_t>(count);
      n = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      n = ::writev(fd, parts, count);
    }
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || may_block || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    full_ = true;
    if (done == 0 || byte_at(done - 1) == '\n') break;
    if (!finishing) {
      finishing = true;
      std::size_t end = done;
      while (end < stop && byte_at(end) != '\n') ++end;
      stop = std::min(stop, end + 1);
      deadline = std::chrono::steady_clock::now() + kLineFinishWait;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      cut_ = true;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    (void)::poll(&p, 1, static_cast<int>(left.count()));
  }
  return done;
}

}  // namespace platform
