/*
 * Runs a program as a child with its three standard streams on pipes and collects what it writes
 * while a test waits. The pipe ends, the process id and the collected text live in the caller's
 * Child, where -1 marks a descriptor or pid that is no longer held. Waits for output share one
 * poll loop that drains both outputs together, so a child that writes much on one stream is not
 * stalled while the test looks at the other. Waiting for the exit drains the outputs first and
 * reaps the process afterwards.
 */
#include "tests/hosts/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace hosts_test {
namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there on the open outputs, waiting at most `wait` for something to come.
void read_some(Child& child, std::chrono::milliseconds wait) {
  pollfd fds[2];
  int count = 0;
  for (int fd : {child.out, child.err}) {
    if (fd >= 0) fds[count++] = pollfd{.fd = fd, .events = POLLIN, .revents = 0};
  }
  if (count == 0) return;
  if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count())) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < count; ++i) {
    // A hang-up sets revents too, without POLLIN, so the read below also runs at the end of a
    // stream and gets 0, which closes the descriptor.
    if (fds[i].revents == 0) continue;
    bool is_out = fds[i].fd == child.out;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close_fd(is_out ? child.out : child.err);
    } else {
      (is_out ? child.out_text : child.err_text).append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

Child::~Child() {
  // A pid of -1 must not reach kill, where it means every process the test may signal.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close_fd(in);
  close_fd(out);
  close_fd(err);
}

void start_child(Child& child, const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const std::string& extra : env) {
      // The compared prefix includes the "=": an extra "PORT=0" drops an inherited "PORT=80" but
      // keeps "PORTAL=x". An entry without "=" would give an empty prefix, which matches every
      // variable.
      if (text.starts_with(extra.substr(0, extra.find('=') + 1))) replaced = true;
    }
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), env.begin(), env.end());

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipes[3][2];
  for (auto& p : pipes) {
    // Close-on-exec keeps the raw pipe ends out of the child, which gets only the copies made by
    // dup2. With its own copy of the writing end of its input, it would never see that input end.
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
  int result = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these ends too, its reads on the outputs would never report the end.
  close(pipes[0][0]);
  close(pipes[1][1]);
  close(pipes[2][1]);
  child.in = pipes[0][1];
  child.out = pipes[1][0];
  child.err = pipes[2][0];
  if (result != 0) {
    child.pid = -1;
    throw std::runtime_error("cannot start " + program);
  }
}

bool pump_until(Child& child, const std::function<bool(const Child&)>& done,
                std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!done(child)) {
    auto now = Clock::now();
    if (now >= deadline || (child.out < 0 && child.err < 0)) return done(child);
    read_some(child, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  return true;
}

bool wait_for_output(Child& child, const std::string& text, std::chrono::milliseconds limit) {
  return pump_until(
      child, [&](const Child& c) { return c.out_text.contains(text); }, limit);
}

void close_input(Child& child) { close_fd(child.in); }

std::optional<int> wait_for_exit(Child& child, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  pump_until(
      child, [](const Child& c) { return c.out < 0 && c.err < 0; }, limit);
  // The child may close its outputs and run on, so its exit is polled every 5 ms under the
  // deadline that the draining already used up in part.
  while (child.pid > 0) {
    int status = 0;
    pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
      child.pid = -1;
      return status;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

bool is_running(Child& child) {
  if (child.pid <= 0) return false;
  // Zeroed because si_pid remains 0 when waitid succeeds without an ended child to report.
  siginfo_t info{};
  // WNOWAIT leaves an ended child to be waited for by `wait_for_exit`.
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

std::string built_program(const std::string& name) {
  const char* dir = std::getenv("BROVANITE_BUILD_DIR");
  if (dir == nullptr)
    throw std::runtime_error("BROVANITE_BUILD_DIR is not set (run the tests through ctest)");
  return std::string(dir) + "/" + name;
}

std::string make_temp_folder() {
  std::string pattern =
      (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") + "/hosts-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace hosts_test
