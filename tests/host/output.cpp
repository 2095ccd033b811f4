/*
 * Sends bytes straight to a descriptor and builds bulk output in pieces of about 64 KiB, so a
 * large count needs neither a system call per line nor memory for all of it.
 */
#include "tests/host/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace test_host {
namespace {

constexpr size_t kChunk = 1 << 16;

}  // namespace

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Gives up on the remaining bytes; the caller is not told.
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void write_numbered_lines(int fd, std::string_view word, unsigned long long count) {
  std::string chunk;
  for (unsigned long long i = 1; i <= count; ++i) {
    chunk.append(word).append(" ").append(std::to_string(i)).append("\n");
    if (chunk.size() >= kChunk) {
      write_all(fd, chunk);
      chunk.clear();
    }
  }
  // Sends the last, partly filled piece; with a count of 0 it is empty and nothing is written.
  write_all(fd, chunk);
}

void write_requests(int fd, unsigned long long count) {
  std::string chunk;
  for (unsigned long long i = 1; i <= count; ++i) {
    chunk.append("BROVANITE_SHELL {\"op\":\"nope\",\"id\":\"r").append(std::to_string(i)).append("\"}\n");
    if (chunk.size() >= kChunk) {
      write_all(fd, chunk);
      chunk.clear();
    }
  }
  write_all(fd, chunk);
}

void write_long_line(int fd, unsigned long long length) {
  std::string chunk(kChunk, 'x');
  for (unsigned long long left = length; left > 0;) {
    // A length of 70000 goes out as 65536 and then 4464 bytes.
    size_t n = static_cast<size_t>(std::min<unsigned long long>(left, kChunk));
    write_all(fd, std::string_view(chunk).substr(0, n));
    left -= n;
  }
  write_all(fd, "\n");
}

}  // namespace test_host
