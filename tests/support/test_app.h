// A running application on the headless backend for in-process component tests: the event loop
// runs on a thread of its own (the test's "main thread"), and the test drives it from outside.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/app/app.h"
#include "platform/headless/headless.h"

namespace testing_support {

class TestApp {
 public:
  /// Builds `builder` on a fresh headless backend and runs its loop; returns once the set-up step
  /// and the ready event have run.
  static std::unique_ptr<TestApp> start(platform::AppBuilder builder, platform::AppContext context = {},
                                        platform::headless::HeadlessOptions options = {},
                                        platform::RunEventFn on_run_event = {});
  ~TestApp();

  platform::AppHandle app;
  std::shared_ptr<platform::headless::HeadlessBackend> backend;

  /// Waits for the loop to end (after an exit request); answers its exit code.
  int wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool ended();
  /// Asks for the exit with `code` and waits for it.
  int exit(int code = 0);

  /// Runs `fn` on the loop thread and waits; fails when the loop ends first.
  platform::Status on_main(std::function<void()> fn) { return backend->run_sync(std::move(fn)); }

 private:
  std::thread loop_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool ended_ = false;
  int code_ = -1;
};

/// Polls `condition` until it holds or `limit` passes; answers whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing_support
