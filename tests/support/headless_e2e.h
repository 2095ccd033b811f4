// The base fixture of the end-to-end tests that run build/brovanite-headless as a user runs it,
// with the test host (build/brovanite-test-host) as its host: a fresh folder for each test holding
// the shell's control file and trace files, the environment that points a launch at that folder
// and at a scripted host, and the reading of what the shell traced.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/process.h"
#include "platform/base/result.h"

namespace testing_support {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

class HeadlessE2eTest : public ::testing::Test {
 protected:
  /// `folder_pattern`: the mkdtemp(3) pattern of the test's folder, e.g. "/tmp/name-XXXXXX".
  explicit HeadlessE2eTest(std::string folder_pattern) : folder_pattern_(std::move(folder_pattern)) {}

  /// Makes the test's folder (`dir_`) and an empty control file in it.
  void SetUp() override;
  /// Removes the folder with everything in it; a fixture that started shells ends them first.
  void TearDown() override;

  /// What every launch sets: the data folder and the development root inside `dir_`, `host_bin` as
  /// the host playing `steps` (one step a line), the trace file `trace` (a name inside `dir_`) and
  /// the control file.
  EnvPairs headless_env(const std::string& host_bin, const std::vector<std::string>& steps,
                        const std::string& trace) const;

  /// Starts brovanite-headless with `args`, the environment plus `env`, its standard input closed.
  static platform::Result<platform::Child> launch_headless(std::vector<std::string> args, EnvPairs env);

  /// Appends one line to the control file, which the running shell plays.
  void control(const platform::Json& line) const;
  /// Closes the main window as a user would.
  void close_main_window() const;

  /// The lines of the trace file `name` (inside `dir_`) that are JSON.
  std::vector<platform::Json> trace(const std::string& name = "trace.jsonl") const;

  /// Polls `condition` until it holds or `limit` has passed: a shell and its host take a while to
  /// start, more so on a loaded machine.
  static bool eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

  std::string dir_;

 private:
  std::string folder_pattern_;
};

}  // namespace testing_support
