// The fixture of the host-link component tests: a temporary data and development folder, the test
// host as the host program (scripted through BROVANITE_TEST_HOST_STEPS), the shell assembled as the
// process entry does it and run on the headless backend, and the shell's own standard output and
// error captured into files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "tests/support/test_app.h"
#include "tests/support/test_files.h"

namespace host_tests {

using namespace std::chrono_literals;

/// Generous bound for waits on things that happen "soon" (sanitizer builds run slowly).
inline constexpr std::chrono::milliseconds kSoon = 20s;

/// Sends one of the process's standard streams into a file until `restore`.
class CapturedFd {
 public:
  CapturedFd(int fd, std::string path);
  ~CapturedFd() { restore(); }
  void restore();
  std::string contents() const;
  std::vector<std::string> lines() const;
  const std::string& path() const { return path_; }

 private:
  int fd_;
  int saved_ = -1;
  std::string path_;
};

using testing_support::read_file;
using testing_support::write_file;

/// Children of this process that have ended and were not reaped.
std::vector<int> zombie_children();

/// The test host's path (built beside the tests).
std::string test_host_path();

class HostLinkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The host's script, one step per entry.
  void host_steps(const std::vector<std::string>& steps);

  /// The shell as the process entry assembles it, with its real set-up step (which starts the host).
  void start_shell(std::chrono::milliseconds host_grace = 6s);
  /// The same, but the set-up step only creates the update record and the main window; the test
  /// starts the host itself with `start_host_now`.
  void start_shell_without_host(std::chrono::milliseconds host_grace = 6s);
  /// Runs start_host on a thread of its own, as the set-up step does.
  void start_host_now();
  /// Ends the shell (exit requested, exit) and waits for it; answers the exit code.
  int stop_shell();

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  /// The file the test host records its input lines into (pass `record_input_step()`).
  std::string record_input_step() const { return "record-input " + path("input.txt"); }
  std::vector<std::string> host_input() const;
  /// Waits until the host has received a line equal to `line`.
  bool host_received(const std::string& line, std::chrono::milliseconds limit = kSoon) const;

  std::vector<std::string> main_evals();
  std::vector<std::string> main_navigations();

  platform::AppHandle app() const { return shell_->app; }

  std::string dir_;
  std::unique_ptr<testing_support::TestApp> shell_;
  std::unique_ptr<CapturedFd> out_;
  std::unique_ptr<CapturedFd> err_;
};

}  // namespace host_tests
