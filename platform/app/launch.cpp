// Launch arguments recorded at start, and the restart of the executable with them.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/app.h"

namespace platform {
namespace {

std::mutex args_mu;
std::vector<std::string> recorded_args;
// The executable as it was at start: an update may replace the file before the restart, and the
// restart must start the replacement at the same path.
std::string recorded_exe;
// The program file an update installed in place of the recorded one, when it is another file.
std::string restart_program;

std::string read_self_exe() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

}  // namespace

void record_launch_args(int argc, char** argv) {
  std::lock_guard lock(args_mu);
  recorded_args.assign(argv, argv + argc);
  recorded_exe = read_self_exe();
}

const std::vector<std::string>& launch_args() {
  std::lock_guard lock(args_mu);
  return recorded_args;
}

void set_restart_program(std::string path) {
  std::lock_guard lock(args_mu);
  restart_program = std::move(path);
}

void restart_process(const std::vector<std::string>& args) {
  std::string exe;
  {
    std::lock_guard lock(args_mu);
    exe = !restart_program.empty() ? restart_program : recorded_exe.empty() ? read_self_exe() : recorded_exe;
  }
  std::vector<char*> argv;
  std::vector<std::string> copy = args.empty() ? std::vector<std::string>{exe} : args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(exe.c_str(), argv.data());
  std::string msg = "failed to restart the application: " + std::string(std::strerror(errno)) + "\n";
  (void)!::write(2, msg.data(), msg.size());
  ::_exit(101);
}

}  // namespace platform
