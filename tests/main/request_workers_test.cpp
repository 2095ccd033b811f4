// The workers that serve the host's requests: no request waits for another while a worker is
// free, a busy set holds the caller back, workers are kept for later requests, and a thread that
// cannot be started is waited out or reported.
#include "src/main/request_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/threads.h"
#include "tests/support/test_app.h"

namespace brovanite {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;

/// Jobs that stay busy until released.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> inside{0};

  RequestWorkers::Job job(std::atomic<int>& done) {
    return [this, &done] {
      ++inside;
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return open; });
      --inside;
      ++done;
    };
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(RequestWorkers, RequestsRunAtOnceUpToTheBoundThenQueueAndThenWaitForAFreeWorker) {
  auto workers = RequestWorkers::create(4);
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(workers->run(gate.job(done)));
  // All four at once: none waited for another.
  ASSERT_TRUE(eventually([&] { return gate.inside.load() == 4; }));
  // As many again wait in line; the next one holds its caller back.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(workers->run([&] { ++done; }));
  std::atomic<bool> ninth_handed{false};
  std::thread caller([&] {
    EXPECT_TRUE(workers->run([&] { ++done; }));
    ninth_handed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ninth_handed.load());
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(workers->started(), 4u);
  gate.release();
  caller.join();
  ASSERT_TRUE(eventually([&] { return done.load() == 9; }));
  EXPECT_EQ(workers->started(), 4u);
  workers->close();
  ASSERT_TRUE(eventually([&] { return workers->started() == 0; }));
  EXPECT_FALSE(workers->run([] {}));
}

TEST(RequestWorkers, AFinishedWorkerTakesTheNextRequest) {
  auto workers = RequestWorkers::create(8);
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(workers->run([&] {
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
      ++done;
    }));
    // One at a time: each finds the worker of the one before free.
    ASSERT_TRUE(eventually([&] { return done.load() == i + 1; }));
  }
  EXPECT_LE(threads.size(), 2u);
  workers->close();
}

TEST(RequestWorkers, AThreadThatCannotStartIsWaitedForOrReported) {
  std::atomic<int> refusals{0};
  std::atomic<bool> refuse{false};
  auto starter = [&](std::function<void()> work) -> platform::Status {
    if (refuse) {
      ++refusals;
      return platform::fail("Resource temporarily unavailable (os error 11)");
    }
    return platform::spawn_detached(std::move(work));
  };
  // With one worker running, the request waits for it rather than failing.
  auto one = RequestWorkers::create(4, 200ms, starter);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(one->run(gate.job(done)));
  ASSERT_TRUE(eventually([&] { return gate.inside.load() == 1; }));
  refuse = true;
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    gate.release();
  });
  EXPECT_TRUE(one->run([&] { ++done; }));
  release.join();
  ASSERT_TRUE(eventually([&] { return done.load() == 2; }));
  EXPECT_GE(refusals.load(), 1);
  one->close();

  // With none, it is retried for the patience and then refused with the system's text.
  auto none = RequestWorkers::create(4, 200ms, starter);
  const int before = refusals.load();
  platform::Status st = none->run([&] { ++done; });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Resource temporarily unavailable (os error 11)");
  EXPECT_GT(refusals.load() - before, 1);
  EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace brovanite
