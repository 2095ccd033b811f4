#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <time.h>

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
  // Bracketed by the precise wall clock: time() follows the coarse clock, which may lag it by a tick.
  auto wall_millis = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return unix_millis_at(t);
  };
  const std::uint64_t before = wall_millis();
  const std::uint64_t now = unix_millis();
  const std::uint64_t after = wall_millis();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_GT(now, std::uint64_t{1'700'000'000'000});  // a date of this century, not a count from boot
}

}  // namespace
}  // namespace platform
