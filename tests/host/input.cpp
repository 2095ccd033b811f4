/*
 * Splits stdin into lines on a detached thread and lets the steps search, await or copy them. All
 * of it goes through one shared state under one mutex, and `changed` wakes the waiting steps when
 * lines or the end arrive. Stopping only sets a flag, which the reader checks after its next
 * wake-up; a pause clears it later and starts a new reader if the old one has left.
 */
#include "tests/host/input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/host/output.h"

namespace test_host {
namespace {

struct InputState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  // Lines before this index are never searched again, including those a match skipped over.
  size_t next_unmatched = 0;
  // Bytes after the last newline, waiting for the rest of their line.
  std::string partial;
  bool ended = false;
  bool stopped = false;
  bool reading = false;  // the reader thread runs
  std::vector<int> record_fds;
};

InputState& state() {
  static InputState* input = new InputState();  // never freed: the process ends with _exit
  return *input;
}

// Called with the mutex held.
void add_line(InputState& input, std::string line) {
  for (int fd : input.record_fds) write_all(fd, line + "\n");
  input.lines.push_back(std::move(line));
}

void read_loop() {
  InputState& input = state();
  std::vector<char> buffer(65536);
  for (;;) {
    pollfd fd{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    // Waits without the mutex, or no step could reach the state while stdin is silent.
    if (poll(&fd, 1, -1) < 0) {
      if (errno == EINTR) continue;
    }
    std::lock_guard lock(input.mutex);
    // Checked under the lock just before reading, so that nothing is read once
    // `stop_reading_input` has returned. The read cannot block: poll saw data or the end.
    if (input.stopped) {
      input.reading = false;
      return;
    }
    ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // A last line without a newline still counts as a line.
      if (!input.partial.empty()) add_line(input, std::move(input.partial));
      input.ended = true;
      input.changed.notify_all();
      return;
    }
    input.partial.append(buffer.data(), static_cast<size_t>(n));
    size_t start = 0;
    // With "ab" left over and "c\nd\ne" read, this adds "abc" and "d" and leaves "e" for the next
    // read.
    for (size_t end; (end = input.partial.find('\n', start)) != std::string::npos; start = end + 1) {
      add_line(input, input.partial.substr(start, end - start));
    }
    input.partial.erase(0, start);
    input.changed.notify_all();
  }
}

}  // namespace

void start_reading_input() {
  std::lock_guard lock(state().mutex);
  state().reading = true;
  std::thread(read_loop).detach();
}

void pause_reading_input(std::chrono::milliseconds pause) {
  stop_reading_input();
  std::thread([pause] {
    std::this_thread::sleep_for(pause);
    InputState& input = state();
    std::lock_guard lock(input.mutex);
    input.stopped = false;
    // A reader still waiting in its poll reads on by itself.
    if (input.reading) return;
    input.reading = true;
    std::thread(read_loop).detach();
  }).detach();
}

void stop_reading_input() {
  InputState& input = state();
  std::lock_guard lock(input.mutex);
  input.stopped = true;
}

WaitResult wait_for_line(LineMatch match, const std::string& text) {
  InputState& input = state();
  std::unique_lock lock(input.mutex);
  for (;;) {
    for (size_t i = input.next_unmatched; i < input.lines.size(); ++i) {
      const std::string& line = input.lines[i];
      bool hit = match == LineMatch::kPrefix ? line.starts_with(text) : line.contains(text);
      if (hit) {
        input.next_unmatched = i + 1;
        return WaitResult::kMatched;
      }
    }
    // Checked only after the search, so lines that came before the end can still match.
    if (input.ended) return WaitResult::kInputEnded;
    input.changed.wait(lock);
  }
}

void wait_for_input_end() {
  InputState& input = state();
  std::unique_lock lock(input.mutex);
  input.changed.wait(lock, [&] { return input.ended; });
}

std::expected<void, std::string> record_input_to(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected("cannot open " + path + ": " + std::strerror(errno));
  InputState& input = state();
  std::lock_guard lock(input.mutex);
  // Copying the old lines and adding the descriptor under one lock puts each line in the file
  // once, with no gap between old and new.
  for (const std::string& line : input.lines) write_all(fd, line + "\n");
  input.record_fds.push_back(fd);
  return {};
}

}  // namespace test_host
