#include "src/main/host_stop.h"

#include <thread>

#include "src/main/sidecar.h"

namespace brovanite {

void stop_host(const platform::AppHandle& app, std::chrono::milliseconds grace) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child) return;
  platform::Child child = std::move(*sidecar.child);
  sidecar.child.reset();
  child.close_stdin();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)child.kill();
      (void)child.wait();
      break;
    }
    // A failed check counts as "still running"; the deadline settles it.
    auto status = child.try_wait();
    if (status && status->has_value()) break;
    std::this_thread::sleep_for(kHostStopPoll);
  }
  // The child's remaining handles close here, still under the lock.
}

std::function<void()> stop_host_before_install(const platform::AppHandle& app) {
  return [app = platform::clone_app_handle(app)] { stop_host(app); };
}

}  // namespace brovanite
