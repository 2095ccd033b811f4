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
#include <sstream>
#include <thread>

#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/process.h"

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 30s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

class ShellRequestsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bv-req-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(::mkdir((dir_ + "/run").c_str(), 0700), 0);
    std::ofstream(dir_ + "/control.jsonl").flush();
  }
  void TearDown() override {
    for (auto& child : children_) {
      (void)child.kill();
      (void)child.wait();
    }
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  /// The environment of every launch: one data folder, one socket folder, the test host.
  std::vector<std::pair<std::string, std::string>> env(const std::vector<std::string>& steps,
                                                       const std::string& trace) const {
    std::string script;
    for (const auto& s : steps) script += s + "\n";
    return {{"BROVANITE_DATA_DIR", dir_ + "/data"},
            {"BROVANITE_NO_SINGLE_INSTANCE", "0"},
            {"XDG_RUNTIME_DIR", dir_ + "/run"},
            {"BROVANITE_DEV_ROOT", dir_ + "/dev"},
            {"BROVANITE_HOST_BIN", BROVANITE_TEST_HOST_PATH},
            {"BROVANITE_TEST_HOST_STEPS", script},
            {"BROVANITE_SAVE_TO", dir_ + "/saves"},
            {"BROVANITE_HEADLESS_TRACE", dir_ + "/" + trace},
            {"BROVANITE_HEADLESS_CONTROL", dir_ + "/control.jsonl"}};
  }

  platform::Child& launch(std::vector<std::string> args,
                          std::vector<std::pair<std::string, std::string>> env_add) {
    platform::ChildSpec spec{
        .program = BROVANITE_HEADLESS_PATH, .args = std::move(args), .env_add = std::move(env_add)};
    auto child = platform::child_spawn(spec);
    EXPECT_TRUE(child) << child.error().message;
    children_.push_back(std::move(*child));
    children_.back().close_stdin();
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
  std::vector<platform::Json> trace(const std::string& name) const {
    std::vector<platform::Json> out;
    for (const auto& l : lines_of(read_file(dir_ + "/" + name))) {
      if (auto j = platform::json_parse(l)) out.push_back(*j);
    }
    return out;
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
    std::ofstream(dir_ + "/control.jsonl", std::ios::app) << R"({"do":"close","label":"main"})"
                                                          << "\n";
    return wait_exit(shell).value_or(-1);
  }

  std::string dir_;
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
