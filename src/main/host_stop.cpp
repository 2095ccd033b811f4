#include "src/main/host_stop.h"

#include <thread>

#include "src/main/sidecar.h"

namespace brovanite {

void stop_host(const platform::AppHandle& app) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  std::lock_guard lock(sidecar.mu);
  if (!sidecar.child) return;
  platform::Child child = std::move(*sidecar.child);
  sidecar.child.reset();
  // The host runs with BROVANITE_EXIT_WITH_STDIN=1: the end of its input asks it to exit.
  child.close_stdin();
  const auto deadline = std::chrono::steady_clock::now() + kHostStopGrace;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)child.kill();
      (void)child.wait();
      break;
    }
    auto status = child.try_wait();
    if (status && status->has_value()) break;
    std::this_thread::sleep_for(kHostStopPoll);
  }
}

std::function<void()> stop_host_before_install(const platform::AppHandle& app) {
  return [app] { stop_host(app); };
}

}  // namespace brovanite
