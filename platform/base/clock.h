// Wall-clock time stamps: milliseconds since the Unix epoch.
#pragma once

#include <time.h>

#include <cstdint>

namespace platform {

/// The current wall-clock time (CLOCK_REALTIME) as whole milliseconds since 1970-01-01 00:00:00 UTC;
/// 0 when the clock reads a time before 1970.
std::uint64_t unix_millis();

/// The rule of `unix_millis` for one clock reading: 0 before 1970, else the whole seconds times 1000
/// plus the whole milliseconds of the remainder.
std::uint64_t unix_millis_at(const timespec& t);

}  // namespace platform
