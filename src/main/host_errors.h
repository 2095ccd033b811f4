// The host's standard error: every line is echoed on the shell's standard error, and the last 8
// stay in `StderrTail`, from which the start words its failure text when the host ends before it
// is ready.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/line_reader.h"

namespace brovanite {

inline constexpr std::size_t kStderrTailLines = 8;
/// What is kept of one error line: the failure text shows one line, and a longer one would only
/// hold memory (cut at a character boundary).
inline constexpr std::size_t kStderrTailLineBytes = 4096;

/// The last lines of the host's error output, oldest first, shared by the host start and the
/// error reader.
struct StderrTail {
  std::mutex mu;
  std::deque<std::string> lines;
  /// Set once the error reader has stopped reading (end, read error, or a line that is not UTF-8).
  bool ended = false;
  std::condition_variable ended_cv;
  /// Cleared once the host start is done with the tail (the host is ready): from then on lines are
  /// only echoed.
  std::atomic<bool> wanted{true};
};

/// Appends the line (its first `kStderrTailLineBytes`), dropping the oldest when 8 are held.
void remember_error_line(StderrTail& tail, std::string_view line);

/// Runs on the host-error thread until the error output ends or fails: echoes each line (plus
/// "\n") to the shell's standard error, then stores it in `tail`. `echo_fd` is 2 in the shell.
void read_host_errors(platform::LineReader reader, std::shared_ptr<StderrTail> tail, int echo_fd = 2);

/// Waits until the error reader has stopped, for at most `limit`.
void wait_for_error_end(StderrTail& tail, std::chrono::milliseconds limit);

/// Copies of the lines that are not empty once Unicode white space is trimmed at both ends; each
/// copy is the line unchanged.
std::vector<std::string> nonblank_lines(const std::deque<std::string>& lines);

/// The last line whose full Unicode lower-casing contains "error".
std::optional<std::string> last_error_line(const std::vector<std::string>& lines);

/// The failure text of a host that ended before its ready line, from the error lines it left:
/// "the Brovanite host stopped while starting — " + the last line mentioning an error (else the
/// last non-blank line), trimmed; without any such line the sentence alone.
std::string stopped_while_starting_text(const std::deque<std::string>& lines);

}  // namespace brovanite
