// The threads that serve the host's requests: a bounded set of workers, started as they are needed
// and kept for later requests. A request never waits for another while a worker is free or can be
// started; when all of them are busy (a host that stops reading its replies holds each worker in
// its write), as many requests again wait in line, and then the host-output reader waits for a
// worker to finish before it reads on, so a flood of requests costs a bounded number of threads and
// of held requests, and nothing is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/result.h"

namespace brovanite {

inline constexpr std::size_t kRequestWorkers = 64;
/// How long a request may wait for a thread to become startable when none of the workers runs
/// (the system's threads or processes are exhausted) before the host link is given up.
inline constexpr std::chrono::milliseconds kWorkerStartPatience{5000};
/// How long a worker that has finished looks for the next request before it sleeps: requests that
/// come in a run then find it awake, without the cost of waking a sleeping thread.
inline constexpr std::chrono::microseconds kWorkerSpin{50};

class RequestWorkers : public std::enable_shared_from_this<RequestWorkers> {
 public:
  using Job = std::function<void()>;
  /// Starts one detached thread running `work`, or fails with the system's text.
  using Starter = std::function<platform::Status(std::function<void()> work)>;

  static std::shared_ptr<RequestWorkers> create(std::size_t limit = kRequestWorkers,
                                                std::chrono::milliseconds patience = kWorkerStartPatience,
                                                Starter starter = {});
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  /// Hands `job` to a free worker, starting one when none is free and fewer than the limit run;
  /// otherwise queues it behind the busy ones, up to the limit's number of queued jobs, or waits
  /// until there is room. Fails only when no worker runs and none could be started
  /// within the patience; `job` is then dropped.
  platform::Status run(Job job);

  /// Lets the workers end once they are idle; later `run` calls fail.
  void close();

  /// Workers started and not yet ended.
  std::size_t started() const;

 private:
  RequestWorkers(std::size_t limit, std::chrono::milliseconds patience, Starter starter);
  void work(Job first);
  bool free_worker_waiting() const { return idle_ > jobs_.size(); }
  /// Waits for the next job (spinning first, then asleep); false once closed with none left.
  bool next_job(std::unique_lock<std::mutex>& lock, Job& job);

  const std::size_t limit_;
  const std::chrono::milliseconds patience_;
  const Starter starter_;
  mutable std::mutex mu_;
  std::condition_variable job_ready_;    // idle workers wait here
  std::condition_variable worker_free_;  // `run` waits here when every worker is busy
  std::deque<Job> jobs_;
  std::size_t started_ = 0;
  std::size_t idle_ = 0;                // free workers, spinning or asleep
  std::size_t spinning_ = 0;            // free workers that are still spinning
  std::atomic<std::size_t> queued_{0};  // jobs_.size(), for the spinners to watch without the lock
  bool closed_ = false;
};

}  // namespace brovanite
