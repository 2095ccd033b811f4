#include "platform/headless/task_loop.h"

#include <memory>

namespace platform::headless {
namespace {

struct SyncWait {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
};

/// Wakes the waiter of a `run_sync` task exactly once: when the task has run, or when the task is
/// destroyed without having run (the loop ended with it still queued).
class SyncDone {
 public:
  explicit SyncDone(std::shared_ptr<SyncWait> wait) : wait_(std::move(wait)) {}
  SyncDone(SyncDone&&) noexcept = default;
  SyncDone& operator=(SyncDone&&) = delete;
  ~SyncDone() { finish(false); }

  void finish(bool ran) {
    if (!wait_) return;  // moved from
    std::lock_guard l(wait_->mu);
    if (wait_->done) return;
    wait_->done = true;
    wait_->ran = ran;
    wait_->cv.notify_all();
  }

 private:
  std::shared_ptr<SyncWait> wait_;
};

}  // namespace

void TaskLoop::run(Task on_started) {
  loop_thread_ = std::this_thread::get_id();
  post(std::move(on_started));
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
  // Tasks still queued are dropped, which answers their `run_sync` callers.
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(queue_);
  }
}

bool TaskLoop::post(Task task) {
  std::lock_guard lock(mu_);
  if (stopped_) return false;
  queue_.push_back(std::move(task));
  cv_.notify_one();
  return true;
}

void TaskLoop::stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

Status TaskLoop::run_sync(std::function<void()> fn) {
  if (on_loop_thread()) {
    fn();
    return {};
  }
  // The task owns the caller's wake-up: when the loop ends before running it, the queue drops
  // the task, and dropping it wakes the caller with the answer "not run".
  auto wait = std::make_shared<SyncWait>();
  auto task = [fn = std::move(fn), done = SyncDone(wait)]() mutable {
    fn();
    done.finish(true);
  };
  if (!post(std::move(task))) return fail("the event loop has ended");
  std::unique_lock l(wait->mu);
  wait->cv.wait(l, [&] { return wait->done; });
  if (!wait->ran) return fail("the event loop has ended");
  return {};
}

}  // namespace platform::headless
