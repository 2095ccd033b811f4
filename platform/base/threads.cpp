#include "platform/base/threads.h"

#include <pthread.h>

#include <memory>

namespace platform {
namespace {

void* thread_main(void* raw) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
  (*work)();
  return nullptr;
}

Status start(pthread_attr_t* attr, std::function<void()> work, pthread_t* out) {
  auto* boxed = new std::function<void()>(std::move(work));
  const int rc = ::pthread_create(out, attr, &thread_main, boxed);
  if (rc != 0) {
    delete boxed;
    return fail(os_error_text(rc));
  }
  return {};
}

}  // namespace

Status spawn_detached(std::function<void()> work) {
  pthread_t thread;
  if (auto st = start(nullptr, std::move(work), &thread); !st) return st;
  ::pthread_detach(thread);
  return {};
}

void spawn_detached_or_fatal(std::function<void()> work) {
  if (auto st = spawn_detached(std::move(work)); !st) fatal("failed to spawn thread: " + st.error().message);
}

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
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

}  // namespace platform
