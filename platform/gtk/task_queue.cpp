#include "platform/gtk/task_queue.h"

#include <glib.h>

#include <utility>

namespace platform::gtk {

namespace {

void release_queue(void* data) { delete static_cast<std::shared_ptr<TaskQueue>*>(data); }

}  // namespace

bool TaskQueue::post(Task task) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  schedule_locked();
  return true;
}

void TaskQueue::post_first(Task task) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  tasks_.push_front(std::move(task));
  schedule_locked();
}

void TaskQueue::schedule_locked() {
  if (source_ != 0) return;
  // The source owns a reference to the queue, released by its destroy-notify, so a source that is
  // still attached never points at a queue that is gone.
  source_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, &TaskQueue::dispatch,
                            new std::shared_ptr<TaskQueue>(shared_from_this()), &release_queue);
}

int TaskQueue::dispatch(void* data) {
  (*static_cast<std::shared_ptr<TaskQueue>*>(data))->run_batch();
  return G_SOURCE_REMOVE;
}

void TaskQueue::run_batch() {
  // Only the tasks queued so far run in this turn; tasks they post wait for the next turn, so that
  // window-system events get their share of the loop in between.
  std::deque<Task> batch;
  {
    std::lock_guard lock(mu_);
    source_ = 0;
    batch.swap(tasks_);
  }
  while (!batch.empty()) {
    if (closed()) return;  // the rest of the batch is dropped with `batch`
    auto task = std::move(batch.front());
    batch.pop_front();
    task();
  }
}

void TaskQueue::close() {
  std::deque<Task> dropped;
  unsigned source = 0;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(tasks_);
    source = std::exchange(source_, 0);
  }
  // Removing the source runs its destroy-notify, which may drop a reference to this queue: not
  // under the lock. Only the main thread dispatches, so the source cannot be running now.
  if (source != 0) g_source_remove(source);
}

bool TaskQueue::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace platform::gtk
