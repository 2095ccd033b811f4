// Child processes started with posix_spawn, their three standard streams piped. Every descriptor
// this module makes is close-on-exec, and the child closes every descriptor above 2 before its
// program runs, so no child inherits another child's pipes or any other open file of the shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/result.h"

namespace platform {

/// Ignores SIGPIPE for the whole process, so that a write to a closed pipe fails with EPIPE instead
/// of ending the process. The process entry calls it first; children get SIGPIPE back at its default.
void ignore_sigpipe();

struct ChildSpec {
  /// A path (used as it is when it contains a "/") or a name looked up in PATH.
  std::string program{};
  std::vector<std::string> args{};
  /// Set in this order over the inherited environment; a later pair wins over an earlier one.
  std::vector<std::pair<std::string, std::string>> env_add{};
};

/// A started child process with pipes to its standard input, output and error. Destroying it closes
/// the pipes still held; it neither kills nor waits for the process (the caller decides).
class Child {
 public:
  Child(pid_t pid, Fd stdin_fd, Fd stdout_fd, Fd stderr_fd);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() = default;

  pid_t pid() const { return pid_; }

  /// The pipe ends, handed over once; an invalid `Fd` when already taken.
  Fd take_stdin() { return std::move(stdin_); }
  Fd take_stdout() { return std::move(stdout_); }
  Fd take_stderr() { return std::move(stderr_); }
  bool has_stdin() const { return stdin_.valid(); }

  /// Closes the writer of the child's standard input (no-op when it is already gone).
  void close_stdin() { stdin_.reset(); }

  /// Writes all of `data` to the child's standard input, unbuffered. Fails when the input is already
  /// closed or taken, and with the system's text when the write fails (a child that closed its input
  /// gives "Broken pipe (os error 32)" once `ignore_sigpipe` has run).
  Status write_all(std::string_view data);

  /// The exit status when the child has ended (reaping it), nothing while it runs. The status is the
  /// exit code, or 128 plus the signal number for a child ended by a signal.
  Result<std::optional<int>> try_wait();

  /// Waits without limit until the child has ended, without reaping it: the id stays the child's
  /// until `try_wait` or `wait` reaps it, so a caller may wait without holding the lock that
  /// guards the child. Answers at once for a child already reaped or when there is none.
  static void await_end(pid_t pid);

  /// Closes the child's standard input first, then waits without limit for the child to end; the
  /// status as `try_wait` gives it. Once reaped, the same status is answered again.
  Result<int> wait();

  /// Ends the child with SIGKILL. A child already reaped is left alone (success).
  Status kill();

 private:
  pid_t pid_ = -1;
  Fd stdin_;
  Fd stdout_;
  Fd stderr_;
  std::optional<int> status_;  // set once the child has been reaped
};

/// Starts `spec.program` with `spec.args`, the shell's working folder and environment plus
/// `spec.env_add`, each standard stream a new pipe. A program that cannot be started (missing, not
/// executable) fails here with the system's error text, e.g. "No such file or directory (os error 2)".
Result<Child> child_spawn(const ChildSpec& spec);

}  // namespace platform
