// The host's error output: its echo, the 8-line tail, and the failure text worded from the tail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "src/main/host_errors.h"

namespace brovanite {
namespace {

struct Pipe {
  platform::Fd read, write;
};
// fds[0] is the read end, matching the field order of Pipe. Each end is owned by its Fd, so a test
// can close one of them early with reset().
Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {platform::Fd(fds[0]), platform::Fd(fds[1])};
}

/// Runs read_host_errors over `bytes` and answers the tail and the echo.
std::pair<std::deque<std::string>, std::string> read_errors(const std::string& bytes) {
  // One thread does everything in turn: it fills the input pipe, runs the reader, then drains the
  // echo. Both the input and its echo must therefore fit into a pipe's buffer, or a write would
  // wait for a reader that never comes. Each write end is closed before its pipe is read, since
  // the read loops stop at the end of the stream.
  Pipe input = make_pipe();
  Pipe echo = make_pipe();
  EXPECT_TRUE(platform::fd_write_all(input.write.get(), bytes));
  input.write.reset();
  auto tail = std::make_shared<StderrTail>();
  read_host_errors(platform::LineReader(std::move(input.read)), tail, echo.write.get());
  echo.write.reset();
  std::string echoed;
  char buf[4096];
  for (ssize_t n; (n = ::read(echo.read.get(), buf, sizeof buf)) > 0;)
    echoed.append(buf, static_cast<size_t>(n));
  // Holds for every input given here, also when invalid bytes stop the reader early.
  EXPECT_TRUE(tail->ended);
  return {tail->lines, echoed};
}

TEST(HostErrors, KeepsTheLastEightLinesAndEchoesEveryOne) {
  std::string bytes;
  // Odd lines end in "\r\n" and even ones in "\n". The echo below must give all ten a plain "\n".
  for (int i = 1; i <= 10; ++i) bytes += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  auto [tail, echoed] = read_errors(bytes);
  ASSERT_EQ(tail.size(), 8u);
  for (int i = 3; i <= 10; ++i) EXPECT_EQ(tail[static_cast<size_t>(i - 3)], "line " + std::to_string(i));
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(echoed, expected);
}

TEST(HostErrors, TheTailKeepsABoundedPieceOfEachLongLine) {
  StderrTail tail;
  // Two-byte characters, so a cut at the bound would split one.
  std::string long_line;
  for (int i = 0; i < 500'000; ++i) long_line += "\u00e9";
  long_line = "x" + long_line;
  // Nine lines of 1,000,001 bytes each, one more than the tail has places for.
  for (int i = 0; i < 9; ++i) remember_error_line(tail, long_line);
  ASSERT_EQ(tail.lines.size(), 8u);
  for (const std::string& kept : tail.lines) {
    EXPECT_LE(kept.size(), kStderrTailLineBytes);
    // After the leading "x" each character starts at an odd offset, so a cut at an even bound
    // would fall inside one. Stepping back to the character's start costs one byte, hence the
    // bound less 1.
    EXPECT_GE(kept.size(), kStderrTailLineBytes - 1);
    EXPECT_TRUE(long_line.starts_with(kept));
    EXPECT_TRUE(platform::is_valid_utf8(kept));
  }
}

TEST(HostErrors, OnceTheStartIsDoneLinesAreEchoedButNotKept) {
  Pipe input = make_pipe();
  Pipe echo = make_pipe();
  ASSERT_TRUE(platform::fd_write_all(input.write.get(), "one\ntwo\r\nthree\n\xc3\xa9\nBROVANITE_X\nlast"));
  input.write.reset();
  auto tail = std::make_shared<StderrTail>();
  // Set before the reader runs, so that no line is kept from the first one on.
  tail->wanted = false;
  read_host_errors(platform::LineReader(std::move(input.read)), tail, echo.write.get());
  echo.write.reset();
  char buf[256];
  // A single read is enough, because the whole echo is already in the pipe and is shorter than the
  // buffer. The max below turns a failed read's -1 into an empty string rather than a huge length.
  const ssize_t n = ::read(echo.read.get(), buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            "one\ntwo\nthree\n\xc3\xa9\nBROVANITE_X\nlast\n");
  EXPECT_TRUE(tail->lines.empty());
  EXPECT_TRUE(tail->ended);
}

TEST(HostErrors, EmptyLinesTakeAPlaceAndTheLastLineNeedsNoNewline) {
  auto [tail, echoed] = read_errors("a\n\n\r\nlast\r");
  // "\r" is dropped only as part of "\r\n". The last line has no newline, so its "\r" is kept, and
  // the echo then adds the missing "\n" after it.
  EXPECT_EQ(tail, (std::deque<std::string>{"a", "", "", "last\r"}));
  EXPECT_EQ(echoed, "a\n\n\nlast\r\n");
}

TEST(HostErrors, InvalidUtf8EndsTheReaderAndKeepsWhatCameBefore) {
  // The valid line after the bad one is neither kept nor echoed: reading does not resume.
  auto [tail, echoed] = read_errors("kept\n\xff\xfe\nnever\n");
  EXPECT_EQ(tail, (std::deque<std::string>{"kept"}));
  EXPECT_EQ(echoed, "kept\n");
}

TEST(HostErrors, NonblankLinesKeepTheLinesUnchanged) {
  // The no-break space U+00A0 and the wide space U+3000 count as blank too. A line that has other
  // text comes back with its outer spaces.
  std::deque<std::string> lines{"", "  ", "\t\u00a0\u3000", " x ", "y"};
  EXPECT_EQ(nonblank_lines(lines), (std::vector<std::string>{" x ", "y"}));
}

TEST(HostErrors, LastErrorLineLowerCasesFully) {
  // The match ignores case and may lie inside a word, as in "terror". The search prefers the
  // latest match, and the answer is the line as it was written, not its lower-case form.
  EXPECT_EQ(last_error_line({"ERROR: disk full", "fine"}), "ERROR: disk full");
  EXPECT_EQ(last_error_line({"no terror here"}), "no terror here");
  EXPECT_EQ(last_error_line({"Error one", "error two", "ok"}), "error two");
  // Lower-casing beyond ASCII: U+0130 grows to two characters, which must not hide what follows.
  EXPECT_EQ(last_error_line({"\u0130ERROR"}), "\u0130ERROR");
  // U+0280 looks like a small capital R but does not lower-case to "r", so this is no match.
  EXPECT_EQ(last_error_line({"ERRO\u0280"}), std::nullopt);
  EXPECT_EQ(last_error_line({"warning", "note"}), std::nullopt);
  EXPECT_EQ(last_error_line({}), std::nullopt);
}

TEST(HostErrors, StoppedWhileStartingText) {
  const std::string base = "the Brovanite host stopped while starting";
  // The choice goes in steps: the last line with "error" in it, else the last line that is not
  // blank, else the base text alone. The chosen line is trimmed, and " error: early " wins over
  // "later" although it came first.
  EXPECT_EQ(stopped_while_starting_text({"warning: cache", "Error: port in use", ""}),
            base + " \u2014 Error: port in use");
  EXPECT_EQ(stopped_while_starting_text({"first note", "   second note  "}), base + " \u2014 second note");
  EXPECT_EQ(stopped_while_starting_text({"", " "}), base);
  EXPECT_EQ(stopped_while_starting_text({}), base);
  EXPECT_EQ(stopped_while_starting_text({" error: early ", "later"}), base + " \u2014 error: early");
}

}  // namespace
}  // namespace brovanite
