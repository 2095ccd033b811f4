// The echo of the host's lines: which buffered lines go out in bulk, and an output that nobody
// reads, which costs lines (counted) but never a wait.
#include "src/main/echo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "platform/base/files.h"

namespace brovanite {
namespace {

TEST(PlainLinesRun, StopsBeforeTheFirstLineThatNeedsALookOfItsOwn) {
  struct Case {
    std::string lines, run;
  } cases[] = {
      {"a\nb\n", "a\nb\n"},
      {"a\nb\r\nc\n", "a\n"},                                      // "\r": the line rules drop it
      {"a\nBROVANITE_SHELL {}\nb\n", "a\n"},                       // a message
      {"BROVANITE_READY x\n", ""},                                 // the first line already
      {"a BROVANITE_SHELL {}\nb\n", "a BROVANITE_SHELL {}\nb\n"},  // only at a line's start
      {"\xc3\xa9\n\n", "\xc3\xa9\n\n"},
      {"a\n\xc3\n", ""},  // not UTF-8: left to the line rules
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_lines_run(c.lines), c.run) << c.lines;
}

TEST(EchoSink, AnOutputNobodyReadsDropsWholeLinesAndCountsThem) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  platform::Fd read_end(fds[0]), write_end(fds[1]);
  std::size_t dropped = 0;
  {
    EchoSink echo(write_end.get());
    // Far more than a pipe holds; the writes must not wait for a reader.
    for (int i = 0; i < 100000; ++i) echo.add_line("line " + std::to_string(i));
    echo.add_line(std::string(300000, 'x'));
    echo.flush();
    dropped = echo.dropped_lines();
    EXPECT_GT(dropped, 0u);
  }
  write_end.reset();
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ASSERT_FALSE(got.empty());
  // What came through is the first lines, whole and in order, but for the last one, which is
  // either whole or, when the pipe filled in its middle, cut.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < got.size(); ++lines) {
    const std::size_t end = got.find('\n', at);
    const std::string expected = "line " + std::to_string(lines);
    if (end == std::string::npos) {
      EXPECT_TRUE(expected.starts_with(got.substr(at)));
      break;
    }
    ASSERT_EQ(got.substr(at, end - at), expected);
    at = end + 1;
  }
  EXPECT_EQ(lines + dropped, 100001u);
}

}  // namespace
}  // namespace brovanite
