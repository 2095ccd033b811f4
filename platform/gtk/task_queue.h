// The GTK backend's main-thread task queue. Any thread may post; the tasks run on the GLib main
// loop of the main thread, strictly in the order posted. One idle source drains the queue, so the
// order does not depend on how GLib orders sources of equal priority.
//
// Once closed, the queue refuses new tasks and drops those it still holds without running them:
// dropping a task destroys its captures, which is how a waiting caller learns it will not run.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/base/task.h"

namespace platform::gtk {

class TaskQueue : public std::enable_shared_from_this<TaskQueue> {
 public:
  /// Thread-safe. False once the queue is closed; the task is then dropped.
  bool post(Task task);
  /// Puts `task` before every queued task (the loop's first task). Main thread.
  void post_first(Task task);
  /// Refuses tasks from now on; the tasks already queued are dropped (destroyed outside the lock,
  /// on the calling thread). Main thread.
  void close();
  bool closed() const;

 private:
  static int dispatch(void* data);
  void schedule_locked();
  void run_batch();

  mutable std::mutex mu_;
  std::deque<Task> tasks_;
  bool closed_ = false;
  unsigned source_ = 0;  // the pending idle source, 0 when none
};

}  // namespace platform::gtk
