// What the packaging tests need from the system: temporary folders, programs run to completion
// with their output, long-running programs in a process group of their own (so that a shell, its
// host and the web view's helpers all end with the test), a display for the desktop shell, and a
// look into /proc for the processes a shell started and the ports they listen on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace package_testing {

using namespace std::chrono_literals;

// The temporary folders and whole-file reads and writes of every test kit.
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

/// Changes to the test's own environment: a value sets the variable, nothing removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The test's environment with `changes` applied, as "NAME=value" texts.
std::vector<std::string> environment_with(const EnvChanges& changes);

struct Outcome {
  int status = -1;     // exit status, 128 + signal, or -1 when it did not end in time
  std::string output;  // standard output and error together
};

/// Runs a program (a bare name is looked up in the PATH of its environment) to its end, bounded by `limit`; a
/// program still running then is ended with its whole process group.
Outcome run(const std::vector<std::string>& argv, const EnvChanges& env = {},
            std::chrono::seconds limit = 300s);

/// A program started in a process group of its own, its standard input /dev/null and its output
/// appended to a log file. Destroying it ends the whole group (SIGTERM, then SIGKILL).
class Process {
 public:
  /// `pass_fd`, when given, becomes the program's descriptor 3.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& log_path, int pass_fd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  /// Whether the program still runs (reaping it once it has ended).
  bool running();
  /// The exit status once ended (see Outcome::status).
  std::optional<int> status();
  /// Ends the whole process group and reaps the program.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// Waits until `condition` holds, checking it every 100 ms, for at most `patience`.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience);

/// A display for the desktop shell: the test's own DISPLAY when it has one (CI runs the suite under
/// xvfb-run), else an Xvfb of its own for as long as the object lives.
class Display {
 public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  /// DISPLAY and, when there is one, XAUTHORITY; empty when no display could be had.
  const EnvChanges& env() const { return env_; }

 private:
  std::optional<Process> xvfb_;
  std::optional<TempDir> dir_;
  EnvChanges env_;
};

/// Processes whose parent is `parent` and whose command name is `name`.
std::vector<pid_t> children_named(pid_t parent, std::string_view name);

/// A TCP port on which `pid` listens (IPv4), if any.
std::optional<int> listening_port(pid_t pid);

bool exists(const std::string& path);  // also a dangling symbolic link
bool is_executable_file(const std::string& path);

/// The text with white space removed at both ends.
std::string trim(std::string_view text);

/// Width and height of a PNG image file, from its header.
std::optional<std::pair<int, int>> png_size(const std::string& path);

}  // namespace package_testing
