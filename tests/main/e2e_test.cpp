// brovanite-headless as a user runs it, with the test host as its host: the echo of the host's
// output, a reply to an unknown request, a start failure in the main window's page, and no host
// left behind after the exit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/base/process.h"
#include "tests/support/headless_e2e.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using testing_support::lines_of;
using testing_support::read_file;

/// Processes whose program is the file at `exe`.
int processes_running(const std::string& exe) {
  // Walks /proc and compares the target of each process's exe link with the path as text, so the
  // path must be absolute and written as the kernel reports it.
  int count = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* e = proc ? ::readdir(proc) : nullptr) {
    // atoi gives 0 for names such as "self" or "meminfo", which leaves the directories named by a
    // process id.
    if (std::atoi(e->d_name) <= 0) continue;
    char buf[4096];
    // readlink writes no closing zero byte, so the string is built from the returned length. It
    // answers -1 for a process that has gone or may not be inspected, and that entry is not
    // counted.
    ssize_t n = ::readlink((std::string("/proc/") + e->d_name + "/exe").c_str(), buf, sizeof buf);
    if (n > 0 && std::string(buf, static_cast<size_t>(n)) == exe) ++count;
  }
  if (proc) ::closedir(proc);
  return count;
}

// Each test calls run once and then close_main, which joins the reader threads. Asserts on the
// complete output belong after close_main, since until then the threads may still be adding lines.
// The mutex guards out_ and err_, which the two readers fill while the test thread may copy them.
class HeadlessShell : public testing_support::HeadlessE2eTest {
 protected:
  HeadlessShell() : HeadlessE2eTest("/tmp/brovanite-e2e-XXXXXX") {}
  void SetUp() override {
    HeadlessE2eTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be asked
    // for here before dir_ is used.
    if (HasFatalFailure()) return;
    // A copy of the test host of its own, so that this run's host processes can be told apart.
    host_ = dir_ + "/host-copy";
    ASSERT_EQ(std::system(("cp '" BROVANITE_TEST_HOST_PATH "' '" + host_ + "'").c_str()), 0);
  }
  void TearDown() override {
    // Still set when a test ended before close_main, which empties it. The process is then killed
    // and reaped here, ahead of the base class's own tear-down.
    if (shell_) {
      (void)shell_->kill();
      (void)shell_->wait();
    }
    HeadlessE2eTest::TearDown();
  }

  // Launches the shell with the host program and its script passed in the environment. The added
  // variable leaves out the single-instance plugin, so a shell already running on the machine does
  // not take over this start.
  void run(const std::string& host_bin, const std::vector<std::string>& steps) {
    auto env = headless_env(host_bin, steps, "trace.jsonl");
    env.emplace_back("BROVANITE_NO_SINGLE_INSTANCE", "1");
    auto child = launch_headless({}, std::move(env));
    ASSERT_TRUE(child) << child.error().message;
    shell_.emplace(std::move(*child));
    // The shell's two streams are read to their ends on threads of their own.
    read_lines(shell_->take_stdout(), out_);
    read_lines(shell_->take_stderr(), err_);
  }

  // The thread keeps a reference to `into`, so the vector must outlive it. Here it is a member,
  // and close_main joins the thread. The descriptor moves into the thread, which owns it from then
  // on.
  void read_lines(platform::Fd fd, std::vector<std::string>& into) {
    readers_.emplace_back([this, &into, fd = std::make_shared<platform::Fd>(std::move(fd))]() mutable {
      platform::LineReader r(std::move(*fd));
      // next_line answers a result that holds an optional line, and the loop ends when either of
      // the two is empty.
      while (auto l = r.next_line()) {
        if (!*l) break;
        // Held just for the append and not during the read, so out() and err() do not wait for the
        // shell's next line.
        std::lock_guard lock(mu_);
        into.push_back(**l);
      }
    });
  }

  // Fetches the whole trace again on each try and tests its entries from the start, so an event
  // that happened before the call counts too. It says nothing about the order of events.
  bool traced(const std::function<bool(const platform::Json&)>& pred) {
    return eventually([&] {
      for (const auto& t : trace()) {
        if (pred(t)) return true;
      }
      return false;
    });
  }

  /// Closes the main window as a user would, and answers the shell's exit status.
  int close_main() {
    // The order matters: the window's closing makes the shell exit, wait takes its status, and
    // joining the readers then ensures that out_ and err_ hold all they will get. Resetting shell_
    // last tells TearDown that nothing is left to kill. A failed wait gives -1, which differs from
    // the 0 that the tests expect.
    close_main_window();
    auto status = shell_->wait();
    for (auto& r : readers_) r.join();
    readers_.clear();
    shell_.reset();
    return status ? *status : -1;
  }

  std::vector<std::string> out() {
    std::lock_guard lock(mu_);
    return out_;
  }
  std::vector<std::string> err() {
    std::lock_guard lock(mu_);
    return err_;
  }

  std::string host_;
  std::optional<platform::Child> shell_;
  std::vector<std::thread> readers_;
  std::mutex mu_;
  std::vector<std::string> out_, err_;
};

TEST_F(HeadlessShell, EchoesTheHostAnswersItsRequestAndLeavesNoHostBehind) {
  const std::string input = dir_ + "/input.txt";
  run(host_, {"record-input " + input, "out hello from the host", "err a warning",
              "ready http://127.0.0.1:9/", "out after ready", "send {\"op\":\"nope\",\"id\":\"7\"}"});
  // The reply arrives some time after the request, so the test polls until the recorded input has
  // its second line. Checking the size first also makes index 1 valid below.
  ASSERT_TRUE(eventually([&] { return lines_of(read_file(input)).size() >= 2; }));
  EXPECT_EQ(lines_of(read_file(input))[1], "BV_SHELL {\"error\":\"unknown\",\"re\":\"7\"}");
  EXPECT_TRUE(traced([](const platform::Json& t) {
    return t.value("ev", "") == "navigated" && t.value("url", "") == "http://127.0.0.1:9/?window=main";
  }));
  // Shows that the count does find the running host, which gives the later wait for 0 its meaning.
  EXPECT_EQ(processes_running(host_), 1);
  EXPECT_EQ(close_main(), 0);
  // Exact lists: the ready line and the request to the shell must not appear among the echoed
  // lines.
  EXPECT_EQ(out(), (std::vector<std::string>{"hello from the host", "after ready"}));
  EXPECT_EQ(err(), (std::vector<std::string>{"a warning"}));
  EXPECT_TRUE(eventually([&] { return processes_running(host_) == 0; }));
  EXPECT_TRUE(platform::path_exists(dir_ + "/data/windows.json"));
}

TEST_F(HeadlessShell, ShowsAStartFailureInTheMainWindow) {
  run(host_, {"err warning: cache", "err Error: port in use", "exit 1"});
  const std::string text = "the Brovanite host stopped while starting \u2014 Error: port in use";
  // json_quote turns the text into a string literal, so quotes or backslashes in a host's message
  // cannot break the script. The comparison below covers the whole script.
  const std::string script =
      "document.body.textContent = 'Brovanite could not start: ' + " + platform::json_quote(text) + ";";
  EXPECT_TRUE(traced([&](const platform::Json& t) {
    return t.value("ev", "") == "eval" && t.value("label", "") == "main" && t.value("script", "") == script;
  }));
  EXPECT_EQ(close_main(), 0);
  auto lines = err();
  // Searched for instead of compared as a whole, because the host's own two error lines are echoed
  // to the same stream.
  EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end());
}

TEST_F(HeadlessShell, AMissingHostIsReportedAndTheShellStillEnds) {
  const std::string missing = dir_ + "/missing-host";
  run(missing, {});
  const std::string text =
      "could not start the Brovanite host (" + missing + "): No such file or directory (os error 2)";
  EXPECT_TRUE(traced([&](const platform::Json& t) {
    return t.value("ev", "") == "eval" &&
           t.value("script", "").find(platform::json_quote(text)) != std::string::npos;
  }));
  EXPECT_EQ(close_main(), 0);
  // With no host process there is nothing to echo, so the failure text must be the one line on the
  // error output.
  EXPECT_EQ(err(), (std::vector<std::string>{text}));
}

TEST_F(HeadlessShell, AHostThatIgnoresTheEndOfItsInputIsKilledAtTheExit) {
  run(host_, {"ready http://127.0.0.1:9/", "ignore-stdin-end"});
  // Puts the close after the host's ready line has taken effect, so that the time measured below
  // is that of the exit and not of the start.
  ASSERT_TRUE(traced([](const platform::Json& t) { return t.value("ev", "") == "navigated"; }));
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(close_main(), 0);
  // The host gets 6 s to end by itself before it is killed. Only the lower bound is checked, as a
  // slow machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 6s);
  EXPECT_TRUE(eventually([&] { return processes_running(host_) == 0; }));
}

}  // namespace
