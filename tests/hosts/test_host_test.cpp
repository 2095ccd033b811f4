// The scriptable test host, run as the shell runs it: steps in, bytes out, its input watched.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hosts/child.h"

namespace hosts_test {
namespace {

using namespace std::chrono_literals;

class TestHost : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = make_temp_folder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void start(const std::vector<std::string>& steps, const std::vector<std::string>& env = {}) {
    start_child(host_, built_program("brovanite-test-host"), steps, env);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The exit code after the host's input was closed, or -1 when it did not exit normally in time.
  int exit_code_after_input_ends() {
    close_input(host_);
    auto status = wait_for_exit(host_);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  Child host_;
  std::string folder_;
};

TEST_F(TestHost, WritesEachOutputStepAsItsExactBytes) {
  start({"out hello", "out", "err oops", "raw-out 61 62 0d0a", "raw-err ff0a", "ready  http://127.0.0.1:9/ ",
         R"(send {"op":"x"})", "send {\"op\"", "exit 3"});
  EXPECT_EQ(exit_code_after_input_ends(), 3);
  EXPECT_EQ(host_.out_text,
            "hello\n\nab\r\nBROVANITE_READY  http://127.0.0.1:9/ \nBROVANITE_SHELL {\"op\":\"x\"}\n"
            "BROVANITE_SHELL {\"op\"\n");
  EXPECT_EQ(host_.err_text, "oops\n\xff\n");
}

TEST_F(TestHost, TakesStepsFromArgumentsScriptFilesAndEnvironment) {
  std::ofstream(path("script")) << "# a comment\n\nout one\r\nout two\n";
  start({"out zero", "--script", path("script"), "out three"});
  EXPECT_EQ(exit_code_after_input_ends(), 0);
  EXPECT_EQ(host_.out_text, "zero\none\ntwo\nthree\n");

  // Started without arguments, as the shell starts its host: the script file, then the steps.
  Child from_env;
  start_child(from_env, built_program("brovanite-test-host"), {},
              {"BROVANITE_TEST_HOST_SCRIPT=" + path("script"), "BROVANITE_TEST_HOST_STEPS=out env\nexit 4"});
  auto status = wait_for_exit(from_env);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 4);
  EXPECT_EQ(from_env.out_text, "one\ntwo\nenv\n");
}

TEST_F(TestHost, RefusesAFaultyScriptBeforeRunningAnyStep) {
  for (const char* faulty : {"bogus", "exit 256", "exit -1", "raw-out 6", "raw-out zz", "sleep soon",
                             "stop-reading now", "wait-contains", "record-env", "--script"}) {
    Child host;
    start_child(host, built_program("brovanite-test-host"), {"out first", faulty});
    auto status = wait_for_exit(host);
    ASSERT_TRUE(status && WIFEXITED(*status)) << faulty;
    EXPECT_EQ(WEXITSTATUS(*status), 2) << faulty;
    EXPECT_EQ(host.out_text, "") << faulty;
    EXPECT_TRUE(host.err_text.starts_with("brovanite-test-host: ")) << faulty << ": " << host.err_text;
  }
}

TEST_F(TestHost, RunsTheWholeScriptThenExitsWhenItsInputEnds) {
  start({"out a", "sleep 50", "out b"});
  ASSERT_TRUE(wait_for_output(host_, "a\nb\n"));
  // Its input is still open, so it must still be waiting for it to end.
  EXPECT_TRUE(is_running(host_));
  EXPECT_EQ(exit_code_after_input_ends(), 0);

  // An input that ends early does not cut the script short.
  Child early;
  start_child(early, built_program("brovanite-test-host"), {"sleep 100", "out late"});
  close_input(early);
  auto status = wait_for_exit(early);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(early.out_text, "late\n");
}

TEST_F(TestHost, WaitsForLinesInOrderAndRecordsEveryInputLine) {
  start({"wait-line noise", "record-input " + path("input"), R"(wait-line BV_SHELL {"front")", "out got-open",
         R"(wait-contains "re":"7")", "out got-reply"});
  std::string open = R"(BV_SHELL {"front":"main","op":"open","url":"brovanite://x"})";
  std::string reply = R"(BV_SHELL {"error":"unknown","re":"7"})";
  // The lines arrive before the waits that look for them; the reply comes in two pieces.
  std::string first = "noise\n" + open + "\n" + reply.substr(0, 10);
  ASSERT_EQ(write(host_.in, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_TRUE(wait_for_output(host_, "got-open\n"));
  EXPECT_EQ(host_.out_text, "got-open\n");
  std::string rest = reply.substr(10) + "\n";
  ASSERT_EQ(write(host_.in, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ASSERT_TRUE(wait_for_output(host_, "got-reply\n"));
  EXPECT_EQ(exit_code_after_input_ends(), 0);
  // Lines that came before "record-input" are recorded too.
  EXPECT_EQ(read_file(path("input")), "noise\n" + open + "\n" + reply + "\n");
}

TEST_F(TestHost, AWaitThatLooksBehindTheLastMatchDoesNotSeeEarlierLines) {
  start({"wait-line second", "wait-line first", "out matched"});
  std::string lines = "first\nsecond\n";
  ASSERT_EQ(write(host_.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // The end of input while waiting ends the host, as a real host does.
  EXPECT_EQ(exit_code_after_input_ends(), 0);
  EXPECT_EQ(host_.out_text, "");
}

TEST_F(TestHost, ALastLineWithoutLineEndCountsWhenTheInputEnds) {
  start({"wait-line tail", "out seen"});
  ASSERT_EQ(write(host_.in, "tail", 4), 4);
  EXPECT_EQ(exit_code_after_input_ends(), 0);
  EXPECT_EQ(host_.out_text, "seen\n");
}

TEST_F(TestHost, RecordsItsWholeEnvironmentNulSeparated) {
  start({"record-env " + path("env"), "out recorded"}, {"X_HOSTS_TEST=two\nlines", "PORT=4630"});
  ASSERT_TRUE(wait_for_output(host_, "recorded\n"));
  std::string contents = read_file(path("env"));
  std::vector<std::string> entries;
  for (size_t start = 0, end; (end = contents.find('\0', start)) != std::string::npos; start = end + 1) {
    entries.push_back(contents.substr(start, end - start));
  }
  EXPECT_NE(std::find(entries.begin(), entries.end(), "X_HOSTS_TEST=two\nlines"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "PORT=4630"), entries.end());
  EXPECT_TRUE(contents.ends_with('\0'));
  EXPECT_FALSE(std::filesystem::exists(path("env.part")));
  EXPECT_EQ(exit_code_after_input_ends(), 0);
}

TEST_F(TestHost, IgnoringTheEndOfInputKeepsItRunningUntilKilled) {
  start({"ignore-stdin-end", "out on"});
  ASSERT_TRUE(wait_for_output(host_, "on\n"));
  close_input(host_);
  // A host that honoured the end of its input would be gone long before this.
  EXPECT_FALSE(wait_for_exit(host_, 300ms).has_value());
  kill(host_.pid, SIGKILL);
  auto status = wait_for_exit(host_);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status));
}

TEST_F(TestHost, AfterStopReadingTheInputPipeFillsUp) {
  start({"stop-reading", "out stopped"});
  ASSERT_TRUE(wait_for_output(host_, "stopped\n"));
  ASSERT_EQ(fcntl(host_.in, F_SETFL, O_NONBLOCK), 0);
  std::string chunk(4096, 'x');
  chunk.back() = '\n';
  size_t written = 0;
  bool blocked = false;
  while (!blocked && written < (64u << 20)) {
    ssize_t n = write(host_.in, chunk.data(), chunk.size());
    if (n > 0) written += static_cast<size_t>(n);
    blocked = n < 0 && errno == EAGAIN;
  }
  ASSERT_TRUE(blocked) << written << " bytes went through";
  // A host that still read would soon make room in the pipe again.
  pollfd room{.fd = host_.in, .events = POLLOUT, .revents = 0};
  EXPECT_EQ(poll(&room, 1, 300), 0);
  EXPECT_TRUE(is_running(host_));
}

TEST_F(TestHost, FloodsLinesOnBothOutputsAndWritesLongLines) {
  start({"flood 20000", "flood-err 3", "long-line 200000", "out end"});
  EXPECT_EQ(exit_code_after_input_ends(), 0);
  std::vector<std::string> lines;
  std::istringstream out(host_.out_text);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 20002u);
  EXPECT_EQ(lines[0], "line 1");
  EXPECT_EQ(lines[19999], "line 20000");
  EXPECT_EQ(lines[20000], std::string(200000, 'x'));
  EXPECT_EQ(lines[20001], "end");
  EXPECT_EQ(host_.err_text, "line 1\nline 2\nline 3\n");
}

}  // namespace
}  // namespace hosts_test
