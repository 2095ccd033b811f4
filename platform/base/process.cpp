/*
 * Starts a program with its three standard streams on pipes and hands back a Child that holds the
 * pid and this process's pipe ends. child_spawn prepares pipes, arguments, environment and signal
 * state before the one spawn call. Afterwards try_wait or wait reaps the process once and keeps
 * the decoded result in status_, which later calls consult before they touch the pid again.
 * await_end only waits for the end and leaves the reaping to them.
 */
#include "platform/base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// Keeps a descriptor away from 0, 1 and 2: the child's dup2 onto its standard streams must not meet
// a descriptor that already has that number (a dup2 onto itself would keep close-on-exec set).
Status lift_above_stdio(Fd& fd) {
  if (fd.get() > 2) return {};
  // The copy gets the lowest free number from 3 up, and the reset below closes the original. If
  // standard input was closed, for instance, pipe2 may return 0, which moves to 3 or higher.
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return fail(os_error_text(errno));
  fd.reset(moved);
  return {};
}

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  // Both ends are owned before either is moved, so a failure below closes them.
  Pipe p{Fd(fds[0]), Fd(fds[1])};
  if (Status s = lift_above_stdio(p.read); !s) return std::unexpected(s.error());
  if (Status s = lift_above_stdio(p.write); !s) return std::unexpected(s.error());
  return p;
}

// Entries in `add` win over inherited ones, and a later duplicate name wins over an earlier one.
// The "=" in the prefix keeps the match exact: adding "PATH" leaves "PATHEXT=..." in place.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& add) {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
  for (const auto& [name, value] : add) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    env.push_back(prefix + value);
  }
  return env;
}

// The result points into `strings`, which must outlive it and stay unchanged while it is used. The
// closing null pointer marks the end of the array for the spawn call.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Folds both kinds of ending into one number: exit code 3 gives 3, death by SIGKILL (9) gives 137.
// A program that itself exits with 137 looks the same.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

// Applies to the whole process: writing to a pipe without a reader then fails with EPIPE instead
// of ending the process. An ignored signal stays ignored across exec, which is why child_spawn
// resets it for the child.
void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

Child::Child(pid_t pid, Fd stdin_fd, Fd stdout_fd, Fd stderr_fd)
    : pid_(pid), stdin_(std::move(stdin_fd)), stdout_(std::move(stdout_fd)), stderr_(std::move(stderr_fd)) {}

// The source is left with pid -1 and no status, so waiting on it or killing it reports "no child
// process" instead of acting on the moved child.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    pid_ = std::exchange(other.pid_, -1);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

// The pipe is a blocking one, so this waits while it is full, for example while the child is
// itself stuck on output nobody reads.
Status Child::write_all(std::string_view data) {
  if (!stdin_) return fail("the child's standard input is closed");
  return fd_write_all(stdin_.get(), data);
}

Result<std::optional<int>> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return fail("no child process");
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // Still running: success with an empty optional, distinct from an error.
    if (r == 0) return std::optional<int>();
    status_ = decode_status(status);
    return status_;
  }
}

void Child::await_end(pid_t pid) {
  if (pid <= 0) return;
  siginfo_t info{};
  // WNOWAIT leaves the ended child unreaped, so its pid is not reused and a later wait or try_wait
  // can still collect the status.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

Result<int> Child::wait() {
  // Must come before the blocking wait: a child that reads its input to the end would otherwise
  // never finish. Output is not drained here, so a child blocked on a full output pipe keeps this
  // waiting.
  close_stdin();
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no child process");
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    status_ = decode_status(status);
    return *status_;
  }
}

Status Child::kill() {
  // Once reaped, the pid may already belong to another process.
  if (status_) return {};
  if (pid_ <= 0) return fail("no child process");
  // Sends the signal only. The child still has to be reaped through wait or try_wait.
  if (::kill(pid_, SIGKILL) != 0) return fail(os_error_text(errno));
  return {};
}

Result<Child> child_spawn(const ChildSpec& spec) {
  Result<Pipe> in = make_pipe();
  if (!in) return std::unexpected(in.error());
  Result<Pipe> out = make_pipe();
  if (!out) return std::unexpected(out.error());
  Result<Pipe> err = make_pipe();
  if (!err) return std::unexpected(err.error());

  std::vector<std::string> arg_strings;
  arg_strings.reserve(spec.args.size() + 1);
  arg_strings.push_back(spec.program);
  arg_strings.insert(arg_strings.end(), spec.args.begin(), spec.args.end());
  // arg_strings must not change from here on, since argv points into its strings.
  std::vector<char*> argv = c_strings(arg_strings);
  std::vector<std::string> env_strings = child_environment(spec.env_add);
  std::vector<char*> envp = c_strings(env_strings);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // The posix_spawn family returns the error number itself, so rc is used here and not errno.
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(os_error_text(rc));
  }
  // dup2 clears close-on-exec on the new descriptor, so 0, 1 and 2 survive the exec. The three
  // dup2 actions must precede the closing of everything from 3 up, which includes their sources.
  // After a first failure rc skips each remaining step and control still reaches the two destroy
  // calls.
  int rc = posix_spawn_file_actions_adddup2(&actions, in->read.get(), 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out->write.get(), 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err->write.get(), 2);
  // Descriptors that other code opened without close-on-exec must not reach the child either.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with no blocked signals and SIGPIPE at its default, whatever this process uses.
  sigset_t defaults;
  sigset_t mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &mask);
  // Without these flags the default set and the mask stored above would be ignored.
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // glibc's posix_spawn waits until the child has executed its program, so a program that cannot
  // run is reported here as the exec's error rather than as an exit status of 127.
  if (rc == 0) rc = posix_spawnp(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  // The child's ends are closed here when the pipes go out of scope.
  return Child(pid, std::move(in->write), std::move(out->read), std::move(err->read));
}

}  // namespace platform
