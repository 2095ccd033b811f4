// The system's processes as /proc lists them: each one's id, command name, state and parent, for
// tests and benchmarks that look for what a program started or left behind. Header-only, like
// test_files.h, for the programs built without the project's libraries.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace testing_support {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;  // the command name (comm), at most 15 bytes
  char state = 0;    // 'R', 'S', 'Z' (ended, not yet reaped), ...
  pid_t parent = 0;
};

/// Every process that /proc shows at this moment; one that ends while the list is read may be
/// missing from it.
inline std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = read_file("/proc/" + std::string(entry->d_name) + "/stat");
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so the last ")" ends it.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    ProcessEntry p;
    p.pid = pid;
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    if (!(rest >> p.state >> p.parent)) continue;
    found.push_back(std::move(p));
  }
  ::closedir(proc);
  return found;
}

/// Whether `pid` is still a child of this process that has not been reaped (running or a zombie).
/// Once reaped, the id may soon belong to another program: that one is not ours, so it counts as gone.
inline bool is_unreaped_child(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  return (rest >> state >> parent) && parent == ::getpid();
}

/// This process's resident memory in bytes, as /proc/self/statm gives it.
inline std::size_t resident_bytes() {
  std::istringstream statm(read_file("/proc/self/statm"));
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace testing_support
