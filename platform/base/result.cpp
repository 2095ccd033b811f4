#include "platform/base/result.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

namespace platform {
namespace {
std::atomic<std::thread::id> main_thread_id{};
}

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r may or may not use the buffer; its result is the text either way.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void fatal(std::string_view message) {
  std::cout.flush();
  std::string line(message);
  line += '\n';
  (void)!::write(2, line.data(), line.size());
  if (is_main_thread() || main_thread_id.load() == std::thread::id{}) {
    std::fflush(nullptr);
    ::_exit(101);
  }
  ::pthread_exit(nullptr);
}

}  // namespace platform
