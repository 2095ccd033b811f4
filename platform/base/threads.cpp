#include "platform/base/threads.h"

#include <pthread.h>

#include <memory>
#include <utility>

namespace platform {
namespace {

void* thread_main(void* raw) {
  std::unique_ptr<Task> work(static_cast<Task*>(raw));
  (*work)();
  return nullptr;
}

Status start(pthread_attr_t* attr, Task work, pthread_t* out) {
  auto* boxed = new Task(std::move(work));
  const int rc = ::pthread_create(out, attr, &thread_main, boxed);
  if (rc != 0) {
    delete boxed;
    return fail(os_error_text(rc));
  }
  return {};
}

}  // namespace

Status spawn_detached(Task work) {
  pthread_t thread;
  if (auto st = start(nullptr, std::move(work), &thread); !st) return st;
  ::pthread_detach(thread);
  return {};
}

void spawn_detached_or_fatal(Task work) {
  if (auto st = spawn_detached(std::move(work)); !st) fatal("failed to spawn thread: " + st.error().message);
}

Status run_on_thread_with_stack(std::size_t stack_bytes, Task work) {
  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return fail(os_error_text(rc));
  int rc = ::pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  Status started = rc == 0 ? start(&attr, std::move(work), &thread) : fail(os_error_text(rc));
  ::pthread_attr_destroy(&attr);
  if (!started) return started;
  ::pthread_join(thread, nullptr);
  return {};
}

JoinableThread::JoinableThread(JoinableThread&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = other.thread_;
    running_ = std::exchange(other.running_, false);
  }
  return *this;
}

void JoinableThread::join() {
  if (!running_) return;
  running_ = false;
  ::pthread_join(thread_, nullptr);
}

Result<JoinableThread> spawn_joinable(Task work) {
  JoinableThread thread;
  if (auto st = start(nullptr, std::move(work), &thread.thread_); !st) return std::unexpected(st.error());
  thread.running_ = true;
  return thread;
}

JoinableThread spawn_joinable_or_fatal(Task work) {
  auto thread = spawn_joinable(std::move(work));
  if (!thread) fatal("failed to spawn thread: " + thread.error().message);
  return std::move(*thread);
}

}  // namespace platform
