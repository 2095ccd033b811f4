#include "platform/base/line_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"

namespace platform {
namespace {

// A reader over a memory file holding `bytes`.
LineReader reader_of(const std::string& bytes) {
  const int fd = ::memfd_create("lines", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(fd_write_all(fd, bytes));
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  return LineReader(Fd(fd));
}

// Every line up to the end, then the error text if the reader stopped at one.
struct ReadAll {
  std::vector<std::string> lines;
  std::string error;
};

ReadAll read_all(LineReader& reader) {
  ReadAll out;
  for (;;) {
    Result<std::optional<std::string>> line = reader.next_line();
    if (!line) {
      out.error = line.error().message;
      return out;
    }
    if (!*line) return out;
    out.lines.push_back(**line);
  }
}

TEST(LineReader, SplitsLinesByTheLineRules) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},  // only one "\r" goes with the "\n"
      {"a\rb\n", {"a\rb"}},  // a lone "\r" is ordinary
      {"\r", {"\r"}},        // no "\n": the "\r" stays
      {"last", {"last"}},    // the remainder forms a last line
      {"a\nlast\r", {"a", "last\r"}},
      {"a\n\n\nb", {"a", "", "", "b"}},
      {"\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    LineReader reader = reader_of(c.bytes);
    ReadAll all = read_all(reader);
    EXPECT_EQ(all.lines, c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(all.error, "") << testing::PrintToString(c.bytes);
  }
}

TEST(LineReader, InvalidUtf8EndsTheReader) {
  struct Case {
    std::string bytes;
    std::vector<std::string> before;
  };
  const Case cases[] = {
      {"\xFF\nnever\n", {}},
      {"good\nbad\xC3\nnever\n", {"good"}},
      {"a\nb\n\xED\xA0\x80", {"a", "b"}},  // an encoded surrogate in the last line
  };
  for (const Case& c : cases) {
    LineReader reader = reader_of(c.bytes);
    ReadAll all = read_all(reader);
    EXPECT_EQ(all.lines, c.before);
    EXPECT_EQ(all.error, kInvalidUtf8Text);
    // Done: nothing more comes, not even the good line after the bad one.
    Result<std::optional<std::string>> next = reader.next_line();
    ASSERT_TRUE(next);
    EXPECT_FALSE(*next);
  }
}

TEST(LineReader, LinesLongerThanTheBufferAndSplitAcrossRefills) {
  const std::string long_line(3 * kLineReaderBufferSize + 17, 'x');
  // A two-byte character straddling the first buffer boundary, and "\r\n" split across the second.
  std::string straddle(kLineReaderBufferSize - 1, 'y');
  straddle += "\xC3\xA9";
  std::string crlf(kLineReaderBufferSize - 1 - (straddle.size() + 1 - kLineReaderBufferSize), 'z');
  const std::string bytes = straddle + "\n" + crlf + "\r\n" + long_line + "\n" + long_line;
  LineReader reader = reader_of(bytes);
  ReadAll all = read_all(reader);
  ASSERT_EQ(all.lines.size(), 4u);
  EXPECT_EQ(all.lines[0], straddle);
  EXPECT_EQ(all.lines[1], crlf);
  EXPECT_EQ(all.lines[2], long_line);
  EXPECT_EQ(all.lines[3], long_line);
  EXPECT_EQ(all.error, "");
}

TEST(LineReader, ReadsAPipeFedInSmallPiecesAndKeepsBufferedBytesWhenMoved) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  Fd write_end(fds[1]);
  LineReader first(Fd{fds[0]});
  std::thread writer([fd = std::move(write_end)] {
    const std::string text = "ready\r\nright after\nsplit ";
    for (char c : text) ASSERT_TRUE(fd_write_all(fd.get(), std::string_view(&c, 1)));
    ASSERT_TRUE(fd_write_all(fd.get(), "line\r\ntail"));
  });
  Result<std::optional<std::string>> line = first.next_line();
  ASSERT_TRUE(line && *line);
  EXPECT_EQ(**line, "ready");
  writer.join();  // everything is in the pipe now; part of it may already sit in the buffer
  LineReader second = std::move(first);
  ReadAll all = read_all(second);
  EXPECT_EQ(all.lines, (std::vector<std::string>{"right after", "split line", "tail"}));
  EXPECT_EQ(all.error, "");
}

TEST(LineReader, ReportsAReadError) {
  // A write-only descriptor cannot be read: EBADF.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  Fd read_end(fds[0]);
  LineReader reader(Fd{fds[1]});
  Result<std::optional<std::string>> line = reader.next_line();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message, os_error_text(EBADF));
}

}  // namespace
}  // namespace platform
