#include "src/main/request_workers.h"

#include <algorithm>

#include "platform/base/threads.h"

namespace brovanite {
namespace {

/// Tells the processor that this is a spin wait (kinder to a sibling hyper-thread).
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

std::shared_ptr<RequestWorkers> RequestWorkers::create(std::size_t limit, std::chrono::milliseconds patience,
                                                       Starter starter) {
  if (!starter)
    starter = [](std::function<void()> work) { return platform::spawn_detached(std::move(work)); };
  return std::shared_ptr<RequestWorkers>(
      new RequestWorkers(std::max<std::size_t>(limit, 1), patience, std::move(starter)));
}

RequestWorkers::RequestWorkers(std::size_t limit, std::chrono::milliseconds patience, Starter starter)
    : limit_(limit), patience_(patience), starter_(std::move(starter)) {}

platform::Status RequestWorkers::run(Job job) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up = Clock::now() + patience_;
  std::chrono::milliseconds pause{1};
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) return platform::fail("the host's requests are no longer served");
    if (free_worker_waiting()) {
      jobs_.push_back(std::move(job));
      queued_.store(jobs_.size(), std::memory_order_release);
      // A spinning worker takes the job by itself; only a sleeping one needs waking.
      const bool wake = jobs_.size() > spinning_;
      lock.unlock();
      if (wake) job_ready_.notify_one();
      return {};
    }
    bool start_failed = false;
    if (started_ < limit_) {
      ++started_;
      lock.unlock();
      // The job stays ours until the thread runs, so a failed start can hand it on.
      auto boxed = std::make_shared<Job>(std::move(job));
      platform::Status st = starter_([self = shared_from_this(), boxed] { self->work(std::move(*boxed)); });
      if (st) return {};
      job = std::move(*boxed);
      lock.lock();
      --started_;
      if (started_ == 0) {
        // Nothing runs that could free a thread of ours: the system is short of threads for now,
        // which may pass.
        if (Clock::now() >= give_up) return st;
        worker_free_.wait_for(lock, pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{100});
        continue;
      }
      // Fewer workers than the limit, for now: the running ones take the requests in turn.
      start_failed = true;
    }
    if (started_ >= limit_ || start_failed) {
      // Every worker is busy and no other can be started: a few requests wait in line for the
      // first worker to finish, so that the reader need not sleep for each one in a run of them;
      // beyond that, the reader waits.
      if (jobs_.size() < limit_) {
        jobs_.push_back(std::move(job));
        queued_.store(jobs_.size(), std::memory_order_release);
        return {};
      }
    }
    worker_free_.wait(lock, [&] { return closed_ || free_worker_waiting() || jobs_.size() < limit_; });
  }
}

void RequestWorkers::work(Job first) {
  Job job = std::move(first);
  for (;;) {
    job();
    // The finished job's captures (the application handle among them) go before the wait.
    job = nullptr;
    std::unique_lock lock(mu_);
    if (!next_job(lock, job)) return;
  }
}

bool RequestWorkers::next_job(std::unique_lock<std::mutex>& lock, Job& job) {
  ++idle_;
  ++spinning_;
  lock.unlock();
  worker_free_.notify_one();
  const auto spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < spin_until) {
    cpu_relax();
  }
  lock.lock();
  --spinning_;
  job_ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  --idle_;
  if (jobs_.empty()) {
    --started_;
    return false;
  }
  job = std::move(jobs_.front());
  jobs_.pop_front();
  queued_.store(jobs_.size(), std::memory_order_release);
  lock.unlock();
  // A reader may be waiting for room in the line.
  worker_free_.notify_one();
  return true;
}

void RequestWorkers::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  job_ready_.notify_all();
  worker_free_.notify_all();
}

std::size_t RequestWorkers::started() const {
  std::lock_guard lock(mu_);
  return started_;
}

}  // namespace brovanite
