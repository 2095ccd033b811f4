// The headless event loop: a queue of tasks run in order on the thread that runs the loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/result.h"
#include "platform/base/task.h"

namespace platform::headless {

class TaskLoop {
 public:
  /// Runs `on_started`, then every posted task in order, on the calling thread until `stop`.
  /// Tasks still queued then are dropped without running.
  void run(Task on_started);
  /// Thread-safe; answers false once the loop has stopped.
  bool post(Task task);
  void stop();
  /// Runs `fn` on the loop thread and waits (in place when called there). Fails, without running
  /// `fn`, when the loop has ended or ends before it got to `fn`.
  Status run_sync(std::function<void()> fn);
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

 private:
  std::thread::id loop_thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  bool stopped_ = false;
};

}  // namespace platform::headless
