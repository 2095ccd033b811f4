#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UnixMillis, WholeMillisecondsAndZeroBefore1970) {
  struct Case {
    time_t sec;
    long nsec;
    std::uint64_t millis;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 999'999, 0},  // below one millisecond
      {0, 1'000'000, 1},
      {1, 999'999'999, 1999},  // truncated, never rounded up
      {1'700'000'000, 123'456'789, 1'700'000'000'123},
      {-1, 999'999'999, 0},  // just before 1970
      {-86'400, 0, 0},
  };
  for (const Case& c : cases) {
    timespec t{};
    t.tv_sec = c.sec;
    t.tv_nsec = c.nsec;
    EXPECT_EQ(unix_millis_at(t), c.millis) << c.sec << "s " << c.nsec << "ns";
  }
}

TEST(UnixMillis, ReadsTheWallClock) {
  const std::uint64_t before = static_cast<std::uint64_t>(::time(nullptr)) * 1000;
  const std::uint64_t now = unix_millis();
  EXPECT_GE(now + 1000, before);  // within the second time() reported
  EXPECT_LE(now, static_cast<std::uint64_t>(::time(nullptr)) * 1000 + 1000);
}

}  // namespace
}  // namespace platform
