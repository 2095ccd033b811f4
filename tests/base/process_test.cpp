/*
 * Starts real shell children and checks what passes between them and the parent: the three
 * streams, the environment, exit statuses, signals and descriptors. A typical test spawns a
 * script, feeds its input, reads an output pipe to its end and then waits for the status.
 * Ownership runs through all of it, since output pipes are handed out once and a child can be
 * moved. The scripts use standard shell tools, and two tests also read /proc, so a Linux system is
 * needed.
 */
#include "platform/base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/line_reader.h"

namespace platform {
namespace {

class ChildTest : public testing::Test {
 protected:
  // Without this, writing to a child that has closed its input would kill the test process with
  // SIGPIPE instead of returning an error.
  static void SetUpTestSuite() { ignore_sigpipe(); }

  static Child spawn_sh(const std::string& script,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    Result<Child> child =
        child_spawn({.program = "/bin/sh", .args = {"-c", script}, .env_add = std::move(env)});
    EXPECT_TRUE(child) << child.error().message;
    return std::move(*child);
  }

  // Takes over the descriptor and reads until the end, which comes only when every copy of the
  // write end is closed. For a child's output this usually means waiting until the child exits. A
  // read error ends the list in the same way as the end of the data.
  static std::vector<std::string> lines_of(Fd fd) {
    LineReader reader(std::move(fd));
    std::vector<std::string> lines;
    for (;;) {
      Result<std::optional<std::string>> line = reader.next_line();
      if (!line || !*line) return lines;
      lines.push_back(**line);
    }
  }
};

TEST_F(ChildTest, PipesAllThreeStreams) {
  Child child = spawn_sh("read a; echo \"out:$a\"; echo \"err:$a\" >&2; exit 7");
  ASSERT_TRUE(child.write_all("hello\n"));
  Fd out = child.take_stdout();
  Fd err = child.take_stderr();
  EXPECT_FALSE(child.take_stdout().valid());  // handed over once
  // Reading one stream to its end before the other works because the outputs are short; a child
  // that filled the unread pipe would block and never finish.
  EXPECT_EQ(lines_of(std::move(out)), std::vector<std::string>{"out:hello"});
  EXPECT_EQ(lines_of(std::move(err)), std::vector<std::string>{"err:hello"});
  Result<int> status = child.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 7);
  // The system hands out an exit status only once, so later calls have to answer from the
  // remembered one.
  EXPECT_EQ(child.wait().value_or(-1), 7);  // answered again once reaped
  EXPECT_EQ(child.try_wait().value_or(std::nullopt), 7);
}

TEST_F(ChildTest, SetsVariablesInOrderOverTheInheritedEnvironment) {
  ASSERT_EQ(::setenv("BV_TEST_INHERITED", "kept", 1), 0);
  ASSERT_EQ(::setenv("BV_TEST_REPLACED", "old", 1), 0);
  Child child = spawn_sh(
      "echo \"$BV_TEST_INHERITED|$BV_TEST_REPLACED|$BV_TEST_TWICE|$BV_TEST_EMPTY|\"; env | grep -c "
      "'^BV_TEST_REPLACED='",
      {{"BV_TEST_REPLACED", "new"},
       {"BV_TEST_TWICE", "first"},
       {"BV_TEST_TWICE", "second"},
       {"BV_TEST_EMPTY", ""}});
  // The "1" is grep's count of BV_TEST_REPLACED lines: the old entry was replaced, not listed a
  // second time. Of the two values for BV_TEST_TWICE the later one wins.
  EXPECT_EQ(lines_of(child.take_stdout()), (std::vector<std::string>{"kept|new|second||", "1"}));
  EXPECT_EQ(child.wait().value_or(-1), 0);
  ::unsetenv("BV_TEST_INHERITED");
  ::unsetenv("BV_TEST_REPLACED");
}

TEST_F(ChildTest, AProgramThatCannotStartFailsTheSpawn) {
  // The spawn itself has to report the failure, rather than return a child that exits at once.
  Result<Child> missing = child_spawn({.program = "/nonexistent/brovanite-host"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

  Result<Child> not_in_path = child_spawn({.program = "brovanite-no-such-program-xyz"});
  ASSERT_FALSE(not_in_path);
  EXPECT_EQ(not_in_path.error().message, "No such file or directory (os error 2)");

  // A file without any execute bit cannot be run, not even by root.
  char path[] = "/tmp/bv-not-exec-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(fd_write_all(fd, "#!/bin/sh\nexit 0\n"));
  ::close(fd);
  ::chmod(path, 0644);
  // The file is removed before the result is checked, because a failing ASSERT would leave the
  // test and the file behind.
  Result<Child> not_exec = child_spawn({.program = path});
  ::unlink(path);
  ASSERT_FALSE(not_exec);
  EXPECT_EQ(not_exec.error().message, "Permission denied (os error 13)");
}

TEST_F(ChildTest, TryWaitReportsNothingWhileRunningAndTheStatusAfterStdinCloses) {
  Child child = spawn_sh("read x; exit 3");
  Result<std::optional<int>> running = child.try_wait();
  ASSERT_TRUE(running);
  EXPECT_FALSE(*running);  // the child blocks on its input until we close it
  child.close_stdin();
  EXPECT_FALSE(child.has_stdin());
  EXPECT_FALSE(child.write_all("late"));
  std::optional<int> status;
  // The child ends some time after its input closes, so the status is polled every 5 ms. If 30
  // seconds pass, `status` is still empty and the last check fails instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!status && std::chrono::steady_clock::now() < deadline) {
    Result<std::optional<int>> polled = child.try_wait();
    ASSERT_TRUE(polled);
    status = *polled;
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(status, 3);
}

TEST_F(ChildTest, KillEndsAChildThatIgnoresItsInput) {
  // The empty trap makes the shell ignore SIGTERM, so a kill() that sent only that would leave
  // wait() hanging.
  Child child = spawn_sh("trap '' TERM; while :; do sleep 1; done");
  ASSERT_TRUE(child.kill());
  Result<int> status = child.wait();
  ASSERT_TRUE(status);
  // Death by a signal is reported as the shell does it, 128 plus the signal number: 128 + 9 = 137
  // for SIGKILL.
  EXPECT_EQ(*status, 128 + SIGKILL);
  EXPECT_TRUE(child.kill());  // reaped: left alone
}

TEST_F(ChildTest, WritingToAChildThatClosedItsInputIsAnError) {
  Child child = spawn_sh("exec 0<&-; echo closed");
  // Reading to the end comes first: by then the shell has closed its input, so the write below
  // cannot slip into a pipe that still has a reader.
  EXPECT_EQ(lines_of(child.take_stdout()), std::vector<std::string>{"closed"});
  Status written = child.write_all(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Broken pipe (os error 32)");
  EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST_F(ChildTest, TheChildInheritsNoDescriptorButItsThreeStreams) {
  // One descriptor opened without close-on-exec, and another child's pipes held open meanwhile.
  Fd stray(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(stray.valid());
  // If the next child inherited the write end of this one's input, cat would not see the end of
  // its input while that copy stayed open.
  Child other = spawn_sh("cat >/dev/null");
  Child child = spawn_sh("ls /proc/$$/fd");
  EXPECT_EQ(lines_of(child.take_stdout()), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(child.wait().value_or(-1), 0);
  EXPECT_EQ(other.wait().value_or(-1), 0);  // closing its input lets it end
}

TEST_F(ChildTest, SigpipeIsAtItsDefaultInTheChild) {
  // The test process ignores SIGPIPE; a child writing into a closed pipe must still die of it.
  Child child = spawn_sh("grep SigIgn /proc/self/status");
  const std::vector<std::string> lines = lines_of(child.take_stdout());
  ASSERT_EQ(lines.size(), 1u);
  // Skips the 7 characters of "SigIgn:"; strtoull passes over the tab and reads the mask as hex.
  const unsigned long long ignored = std::strtoull(lines[0].c_str() + 7, nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGPIPE, number 13, is bit 12 (hex 1000). An ignored
  // signal stays ignored across exec, so grep's own mask shows what the child was started with.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << lines[0];
  EXPECT_EQ(child.wait().value_or(-1), 0);
}

TEST_F(ChildTest, MovingAChildKeepsItsProcessAndPipes) {
  Child first = spawn_sh("read a; echo \"$a\"");
  const pid_t pid = first.pid();
  Child second = std::move(first);
  EXPECT_EQ(second.pid(), pid);
  EXPECT_FALSE(first.wait());  // NOLINT(bugprone-use-after-move): a moved-from child has no process
  // The shell is still blocked in `read a`, so getting "moved" back shows that both pipes went
  // along with the move.
  ASSERT_TRUE(second.write_all("moved\n"));
  EXPECT_EQ(lines_of(second.take_stdout()), std::vector<std::string>{"moved"});
  EXPECT_EQ(second.wait().value_or(-1), 0);
}

}  // namespace
}  // namespace platform
