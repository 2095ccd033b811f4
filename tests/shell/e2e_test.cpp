// brovanite-headless as a user runs it, with the test host as its host: a second launch that hands
// its deep link to the running shell, and the "save" and "pdf" requests answered on the host's input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/process.h"
#include "tests/support/headless_e2e.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using testing_support::lines_of;
using testing_support::read_file;

class ShellRequestsE2e : public testing_support::HeadlessE2eTest {
 protected:
  ShellRequestsE2e() : HeadlessE2eTest("/tmp/bv-req-e2e-XXXXXX") {}
  void SetUp() override {
    HeadlessE2eTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::mkdir((dir_ + "/run").c_str(), 0700), 0);
  }
  void TearDown() override {
    for (auto& child : children_) {
      (void)child.kill();
      (void)child.wait();
    }
    HeadlessE2eTest::TearDown();
  }

  /// The environment of every launch: one data folder, one socket folder, the test host.
  testing_support::EnvPairs env(const std::vector<std::string>& steps, const std::string& trace) const {
    auto vars = headless_env(BROVANITE_TEST_HOST_PATH, steps, trace);
    vars.insert(vars.end(), {{"BROVANITE_NO_SINGLE_INSTANCE", "0"},
                             {"XDG_RUNTIME_DIR", dir_ + "/run"},
                             {"BROVANITE_SAVE_TO", dir_ + "/saves"}});
    return vars;
  }

  platform::Child& launch(std::vector<std::string> args, testing_support::EnvPairs env_add) {
    auto child = launch_headless(std::move(args), std::move(env_add));
    EXPECT_TRUE(child) << child.error().message;
    children_.push_back(std::move(*child));
    // Nobody reads the shell's own output here: let it go to nothing rather than fill a pipe.
    (void)children_.back().take_stdout();
    (void)children_.back().take_stderr();
    return children_.back();
  }

  std::vector<std::string> input() const { return lines_of(read_file(dir_ + "/input.txt")); }
  bool host_received(const std::string& line) const {
    return eventually([&] {
      for (const auto& l : input()) {
        if (l == line) return true;
      }
      return false;
    });
  }
  /// Waits for the child to end; its exit status, or nothing after 30 s.
  std::optional<int> wait_exit(platform::Child& child) {
    std::optional<int> status;
    eventually([&] {
      auto s = child.try_wait();
      if (s && *s) status = **s;
      return status.has_value();
    });
    return status;
  }

  int close_main(platform::Child& shell) {
    close_main_window();
    return wait_exit(shell).value_or(-1);
  }

  std::deque<platform::Child> children_;  // references stay valid as launches are added
};

TEST_F(ShellRequestsE2e, ASecondLaunchHandsItsLinkToTheRunningShellAndEnds) {
  const std::vector<std::string> steps{"record-input " + dir_ + "/input.txt", "ready http://127.0.0.1:9/"};
  platform::Child& first = launch({}, env(steps, "trace.jsonl"));
  // The update state follows the ready line: the host is connected from then on.
  ASSERT_TRUE(eventually([&] {
    for (const auto& l : input()) {
      if (l.starts_with(R"(BV_SHELL {"op":"update")")) return true;
    }
    return false;
  }));

  platform::Child& second = launch({"brovanite://space/abc"}, env(steps, "second-trace.jsonl"));
  EXPECT_EQ(wait_exit(second), 0);
  EXPECT_TRUE(host_received(R"(BV_SHELL {"front":"main","op":"open","url":"brovanite://space/abc"})"));
  // The second launch showed nothing and started no host of its own.
  EXPECT_TRUE(trace("second-trace.jsonl").empty());
  std::size_t updates = 0;
  for (const auto& l : input()) updates += l.starts_with(R"(BV_SHELL {"op":"update")");
  EXPECT_EQ(updates, 1u);

  EXPECT_EQ(close_main(first), 0);
}

TEST_F(ShellRequestsE2e, SaveAndPdfRequestsAreAnsweredOnTheHostsInput) {
  const std::string report = dir_ + "/report.pdf";
  platform::Child& shell = launch(
      {}, env({"record-input " + dir_ + "/input.txt", "ready http://127.0.0.1:9/",
               R"(send {"op":"save","id":"3"})",
               R"(send {"op":"pdf","id":"5","url":"http://127.0.0.1:9/page","to":")" + report + R"("})"},
              "trace.jsonl"));
  EXPECT_TRUE(host_received(R"(BV_SHELL {"path":")" + dir_ + R"(/saves/Page.html","re":"3"})"));
  EXPECT_TRUE(host_received(
      R"(BV_SHELL {"error":"Download PDF is on macOS for now: use Open in browser and print from there.","re":"5"})"));

  std::string label;
  ASSERT_TRUE(eventually([&] {
    for (const auto& t : trace("trace.jsonl")) {
      if (t.value("ev", "") == "window-created" && t.value("label", "").starts_with("pdf")) {
        EXPECT_EQ(t["visible"], false);
        EXPECT_EQ(t.value("url", ""), "http://127.0.0.1:9/page");
        label = t.value("label", "");
      }
    }
    return !label.empty();
  }));
  EXPECT_TRUE(eventually([&] {
    for (const auto& t : trace("trace.jsonl")) {
      if (t.value("ev", "") == "closed" && t.value("label", "") == label) return true;
    }
    return false;
  }));
  EXPECT_FALSE(std::ifstream(report).good());  // nothing is written at the target
  EXPECT_FALSE(std::ifstream(dir_ + "/saves").good());

  EXPECT_EQ(close_main(shell), 0);
}

}  // namespace
