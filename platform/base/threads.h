// Starting threads on pthreads, so that a thread that cannot be created is an
// error value (with the system's text) rather than an exception, and so that the configuration
// thread can be given the stack size it needs.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/base/result.h"

namespace platform {

/// Starts a detached thread with the default stack size running `work`. Fails with the system's
/// error text when the thread cannot be created; `work` is then dropped without running.
Status spawn_detached(std::function<void()> work);

/// `spawn_detached`, for threads the shell cannot go on without: a failure is fatal on the calling
/// thread ("failed to spawn thread: ..." on standard error).
void spawn_detached_or_fatal(std::function<void()> work);

/// Runs `work` on a new thread whose stack is `stack_bytes` large and waits for it to end. Fails
/// with the system's error text when the thread cannot be created.
Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace platform
