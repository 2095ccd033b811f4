// Unbuffered writes for the test host: every step's bytes reach the pipe before the next step
// starts, and nothing is left in a buffer when the host ends with _exit.
#pragma once

#include <string_view>

namespace test_host {

/// Writes all of `bytes` to `fd`, retrying short writes; errors (a closed pipe) are ignored.
void write_all(int fd, std::string_view bytes);

/// Writes `count` lines "<word> 1" ... "<word> count" to `fd`, in large writes.
void write_numbered_lines(int fd, std::string_view word, unsigned long long count);

/// Writes `count` requests "BROVANITE_SHELL {"op":"nope","id":"r1"}" ... (ids r1 to r<count>) to
/// `fd`, in large writes.
void write_requests(int fd, unsigned long long count);

/// Writes one line of `length` "x" characters and a "\n" to `fd`.
void write_long_line(int fd, unsigned long long length);

}  // namespace test_host
