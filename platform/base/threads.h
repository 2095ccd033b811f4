// Starting threads on pthreads, so that a thread that cannot be created is an
// error value (with the system's text) rather than an exception, and so that the configuration
// thread can be given the stack size it needs.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "platform/base/result.h"
#include "platform/base/task.h"

namespace platform {

/// Starts a detached thread with the default stack size running `work`. Fails with the system's
/// error text when the thread cannot be created; `work` is then dropped without running.
Status spawn_detached(Task work);

/// `spawn_detached`, for threads the shell cannot go on without: a failure is fatal on the calling
/// thread ("failed to spawn thread: ..." on standard error).
void spawn_detached_or_fatal(Task work);

/// Runs `work` on a new thread whose stack is `stack_bytes` large and waits for it to end. Fails
/// with the system's error text when the thread cannot be created.
Status run_on_thread_with_stack(std::size_t stack_bytes, Task work);

/// A thread that its owner joins: on `join`, or when the handle is destroyed.
class JoinableThread {
 public:
  JoinableThread() = default;
  JoinableThread(JoinableThread&& other) noexcept;
  JoinableThread& operator=(JoinableThread&& other) noexcept;
  ~JoinableThread() { join(); }

  /// Waits for the thread to end; does nothing when there is none (or it was joined).
  void join();

 private:
  friend Result<JoinableThread> spawn_joinable(Task work);
  pthread_t thread_{};
  bool running_ = false;
};

/// Starts a thread running `work` that the returned handle joins. Fails with the system's error
/// text when the thread cannot be created; `work` is then dropped without running.
Result<JoinableThread> spawn_joinable(Task work);
/// `spawn_joinable`, for threads that cannot be done without: a failure is fatal.
JoinableThread spawn_joinable_or_fatal(Task work);

}  // namespace platform
