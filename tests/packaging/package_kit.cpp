/*
 * Runs outside programs for the packaging tests and reads back what they leave behind: exit
 * statuses, log files, /proc entries and image headers. A one-shot run builds its environment,
 * spawns the program with its output going to a log in a temporary folder, polls until it ends or
 * time is up, stops the group and then reads the log. Long-running programs go through the same
 * spawning and stopping code, the display server among them. The polling loop is shared, and the
 * process id and recorded status carry the state between start, polling and stop.
 */
#include "tests/packaging/package_kit.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/processes.h"

extern char** environ;

namespace package_testing {
namespace {

// Follows the shell's convention for waitpid statuses: exit code 3 stays 3, and death by SIGTERM
// (15) becomes 143.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  for (const auto& [name, value] : changes) {
    // The "=" belongs to the match, so changing PATH leaves a variable such as PATH_EXTRA alone.
    // Erasing before adding keeps one entry per changed name, and the last change wins when a name
    // is repeated.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& log_path, int pass_fd) {
  std::vector<char*> args;
  // posix_spawn takes pointers to mutable, null-terminated strings. The copies own that text, so
  // they must stay alive and unresized until the spawn call returns.
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Sharing one open log between both streams keeps their output in the order it was written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default in case the
  // test process ignores it.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 means a new group whose id is the child's own pid; stop() depends on this when it
  // signals -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  // A bare name is looked up in the PATH of the program's own environment, as a launcher would.
  std::string program = argv.front();
  if (program.find('/') == std::string::npos) {
    for (const auto& e : env) {
      if (!e.starts_with("PATH=")) continue;
      std::istringstream dirs(e.substr(5));
      std::string dir;
      while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
          program = dir + "/" + program;
          break;
        }
      }
    }
  }
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself. A failed start is recorded as an already ended
  // program with status 127, as shells report it, and pid -1 turns stop() into a no-op.
  if (rc != 0) {
    pid_ = -1;
    status_ = 127;
    std::ofstream(log_path, std::ios::app)
        << "cannot start " << argv.front() << ": " << std::strerror(rc) << "\n";
  }
}

Process::~Process() { stop(); }

bool Process::running() {
  if (status_) return false;
  // Only looked at, not reaped: until stop() reaps it, the ended leader keeps its group's id
  // reserved, so that the group signal reaches nothing but what this test started.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // With WNOHANG, si_pid stays 0 while the program has not ended.
  if (info.si_pid != pid_) return true;
  // For a normal exit si_status is the exit code, otherwise the signal number: SIGKILL (9) gives
  // 137, the same as decode_status().
  status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return false;
}

std::optional<int> Process::status() {
  running();
  return status_;
}

void Process::stop() {
  if (pid_ <= 0) return;
  // The group outlives its leader: a host or web process may still be in it.
  ::kill(-pid_, SIGTERM);
  wait_until([&] { return !running(); }, 10s);
  ::kill(-pid_, SIGKILL);
  int status = 0;
  // This reaps the leader and frees its pid. A status already recorded by running() is kept.
  if (::waitpid(pid_, &status, 0) == pid_ && !status_) status_ = decode_status(status);
  pid_ = -1;
}

Outcome run(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::seconds limit) {
  TempDir dir("brovanite-run");
  const std::string log = dir.file("output");
  Outcome outcome;
  {
    Process process(argv, environment_with(env), log);
    const bool ended = wait_until([&] { return !process.running(); }, limit);
    // A timeout is reported as -1 here, before stop() records the signal that ended the program.
    outcome.status = ended ? process.status().value_or(-1) : -1;
    process.stop();
  }
  // The log is read after the group has been stopped and before the temporary folder goes with the
  // end of the function.
  outcome.output = read_file(log);
  return outcome;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The condition is tested before the deadline, so even a patience of zero gets one check.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

Display::Display() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    env_.emplace_back("DISPLAY", display);
    if (const char* auth = std::getenv("XAUTHORITY")) env_.emplace_back("XAUTHORITY", auth);
    return;
  }
  // Close-on-exec keeps the pipe's own descriptors out of Xvfb, which gets the write end as
  // descriptor 3. The parent must close its write end before reading, or the read would never see
  // the end of the pipe if Xvfb died early.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  dir_.emplace("brovanite-xvfb");
  xvfb_.emplace(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
      environment_with({}), dir_->file("xvfb.log"), fds[1]);
  ::close(fds[1]);
  // Xvfb writes the display number it took once it is ready for clients.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (!number.empty()) env_.emplace_back("DISPLAY", ":" + number);
  // An inherited XAUTHORITY belongs to some other display, so it is removed for clients of this
  // one.
  env_.emplace_back("XAUTHORITY", std::nullopt);
}

Display::~Display() {
  // Members are destroyed in reverse order, dir_ before xvfb_, so the server is stopped here while
  // its log folder still exists.
  if (xvfb_) xvfb_->stop();
}

std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& p : testing_support::list_processes()) {
    if (p.parent == parent && p.name == name) found.push_back(p.pid);
  }
  return found;
}

// Joins two views of /proc: the socket inodes among the process's descriptors, and the kernel's
// TCP table, which lists ports by inode. The first listening match wins.
std::optional<int> listening_port(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fd_dir, ec)) {
    // A descriptor may be closed between listing and reading it; such an entry is skipped.
    std::error_code link_ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_ec).string();
    if (!link_ec && target.starts_with("socket:[") && target.ends_with("]")) {
      // Cuts the inode out of the link text: "socket:[12345]" has 14 characters, so 5 are taken
      // from position 8, giving "12345".
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  if (inodes.empty()) return std::nullopt;
  std::istringstream table(read_file("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state != "0A" || !inodes.contains(inode)) continue;  // 0A: listening
    const auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    // The port is the hexadecimal part after the colon: "0100007F:1F90" gives 8080.
    return static_cast<int>(std::stoul(local.substr(colon + 1), nullptr, 16));
  }
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  // Unlike exists(), this follows symbolic links, and an execute bit for owner, group or others is
  // enough.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::optional<std::pair<int, int>> png_size(const std::string& path) {
  const std::string bytes = read_file(path);
  // The 24 bytes cover the signature (8), the chunk length (4), the type "IHDR" (4), width (4) and
  // height (4).
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto be32 = [&](std::size_t at) {
    int v = 0;
    // Without the unsigned cast, a byte from 0x80 up could turn negative and spoil the higher
    // bits. Bytes 0, 0, 1, 0 give 256.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::pair{be32(16), be32(20)};
}

}  // namespace package_testing
