#include "platform/base/clock.h"

namespace platform {

std::uint64_t unix_millis_at(const timespec& t) {
  // Times before the epoch have a negative tv_sec (tv_nsec is always 0 to 999999999).
  if (t.tv_sec < 0 || t.tv_nsec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

std::uint64_t unix_millis() {
  timespec now{};
  // CLOCK_REALTIME cannot fail with a valid clock id and pointer.
  ::clock_gettime(CLOCK_REALTIME, &now);
  return unix_millis_at(now);
}

}  // namespace platform
