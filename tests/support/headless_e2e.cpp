/*
 * Runs the shell as a separate process and deals with it through files in one folder per test.
 * `headless_env` builds the variables that point a launch at that folder, `control` appends
 * commands to a file there, and `trace` reads back what was written. A test therefore passes the
 * result of `headless_env` to `launch_headless` and then polls with `eventually`.
 */
#include "tests/support/headless_e2e.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/test_app.h"
#include "tests/support/test_files.h"

namespace testing_support {

void HeadlessE2eTest::SetUp() {
  // mkdtemp changes its argument in place, so it gets a copy and the pattern keeps its X's.
  std::string pattern = folder_pattern_;
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  std::ofstream(dir_ + "/control.jsonl").flush();
}

void HeadlessE2eTest::TearDown() { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

EnvPairs HeadlessE2eTest::headless_env(const std::string& host_bin, const std::vector<std::string>& steps,
                                       const std::string& trace) const {
  std::string script;
  // Every step ends with a newline, the last one too: "a" and "b" become "a\nb\n".
  for (const auto& s : steps) script += s + "\n";
  return {{"BROVANITE_DATA_DIR", dir_ + "/data"},
          {"BROVANITE_DEV_ROOT", dir_ + "/dev"},
          {"BROVANITE_HOST_BIN", host_bin},
          {"BROVANITE_TEST_HOST_STEPS", script},
          {"BROVANITE_HEADLESS_TRACE", dir_ + "/" + trace},
          {"BROVANITE_HEADLESS_CONTROL", dir_ + "/control.jsonl"}};
}

platform::Result<platform::Child> HeadlessE2eTest::launch_headless(std::vector<std::string> args,
                                                                   EnvPairs env) {
  platform::ChildSpec spec{
      .program = BROVANITE_HEADLESS_PATH, .args = std::move(args), .env_add = std::move(env)};
  auto child = platform::child_spawn(spec);
  // A failed start has no child to close; the error goes to the caller as it is.
  if (child) child->close_stdin();
  return child;
}

void HeadlessE2eTest::control(const platform::Json& line) const {
  // Append mode keeps the earlier commands, and the stream closes with the statement, so the line
  // is written out before the function returns.
  std::ofstream(dir_ + "/control.jsonl", std::ios::app) << platform::json_compact(line) << "\n";
}

void HeadlessE2eTest::close_main_window() const {
  control(platform::Json{{"do", "close"}, {"label", "main"}});
}

std::vector<platform::Json> HeadlessE2eTest::trace(const std::string& name) const {
  std::vector<platform::Json> out;
  for (const auto& l : lines_of(read_file(dir_ + "/" + name))) {
    // Text that does not parse is skipped, so a line that is only half written does not disturb a
    // poll.
    if (auto j = platform::json_parse(l)) out.push_back(*j);
  }
  return out;
}

bool HeadlessE2eTest::eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return testing_support::eventually(condition, limit);
}

}  // namespace testing_support
