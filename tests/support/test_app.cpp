/*
 * Runs an application on a thread of its own so that the test's thread stays free to drive it.
 * `start` builds the application on the caller's thread, hands it to the loop thread and waits for
 * news from there. The flags and the exit code pass between the two threads under `mu_`, with
 * `cv_` waking the waiters.
 */
#include "tests/support/test_app.h"

#include "platform/commands/authority.h"

namespace testing_support {

std::unique_ptr<TestApp> TestApp::start(platform::AppBuilder builder, platform::AppContext context,
                                        platform::headless::HeadlessOptions options,
                                        platform::RunEventFn on_run_event) {
  auto t = std::unique_ptr<TestApp>(new TestApp());
  // Pages run their commands through the command authority, as in the program.
  builder.set_page_call_handler(&platform::authorize_page_call);
  t->backend = platform::headless::make_headless_backend(std::move(options));
  auto built = platform::build_app_with(std::move(builder), std::move(context), t->backend);
  if (!built) return nullptr;
  // The handle is taken now because the application itself is moved into the thread next.
  t->app = built->handle();
  TestApp* self = t.get();
  t->loop_ = std::thread([self, app = std::move(*built), on_run_event]() mutable {
    int code =
        app.run_returning([self, on_run_event](const platform::AppHandle& h, const platform::RunEvent& ev) {
          if (on_run_event) on_run_event(h, ev);
          if (ev.kind == platform::RunEventKind::Ready) {
            std::lock_guard lock(self->mu_);
            self->ready_ = true;
            self->cv_.notify_all();
          }
        });
    std::lock_guard lock(self->mu_);
    self->ended_ = true;
    // Also set at the end, so that `start` does not wait forever for an application that ends
    // before its Ready event.
    self->ready_ = true;
    self->code_ = code;
    self->cv_.notify_all();
  });
  std::unique_lock lock(t->mu_);
  t->cv_.wait(lock, [&] { return t->ready_; });
  return t;
}

TestApp::~TestApp() {
  if (!ended()) (void)platform::request_exit(app, 0);
  // The loop thread writes to this object until it finishes, so it must be joined before the
  // members go away.
  if (loop_.joinable()) loop_.join();
}

bool TestApp::ended() {
  std::lock_guard lock(mu_);
  return ended_;
}

// Gives -1 when the limit passes first; the application then goes on running.
int TestApp::wait_for_exit(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, limit, [&] { return ended_; });
  return ended_ ? code_ : -1;
}

int TestApp::exit(int code) {
  (void)platform::request_exit(app, code);
  return wait_for_exit();
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check after the deadline, so the condition is tested at least once even with a limit
  // of 0.
  return condition();
}

}  // namespace testing_support
