// Result values for the whole code base: a value or a readable error text.
// Failures travel as these; nothing throws across a module boundary.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

/// The error text of `errno`-style code `code`: the system's description, then " (os error N)".
std::string os_error_text(int code);

/// Marks the calling thread as the process's main thread (the one that will run the event loop).
/// The process entry calls it first; `fatal` relies on it.
void mark_main_thread();
bool is_main_thread();

/// An assumption that does not hold: reports `message` on standard error and ends the calling
/// thread; on the main thread it ends the process with exit status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace platform
