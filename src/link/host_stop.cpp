#include "src/link/host_stop.h"

#include <signal.h>

#include <thread>

#include "src/link/sidecar.h"

namespace brovanite {
namespace {

/// Kills the stored host without holding `Sidecar::mu`: the way out when a sender holds that lock
/// in a write that a host which stopped reading never lets finish. The killed host's pipe then
/// fails the write, and the sender lets go of the lock.
void kill_unreachable_host(Sidecar& sidecar) {
  std::lock_guard lock(sidecar.pid_mu);
  if (sidecar.pid > 0) (void)::kill(sidecar.pid, SIGKILL);
}

}  // namespace

void stop_host(const platform::AppHandle& app, std::chrono::milliseconds grace) {
  auto& sidecar = platform::app_state<Sidecar>(app);
  std::unique_lock lock(sidecar.mu, std::defer_lock);
  if (!lock.try_lock_for(grace)) {
    kill_unreachable_host(sidecar);
    // The kill fails the stuck write, unless another process holds the host's input open as well:
    // then the stop gives up rather than wait for good (it runs on the main thread at the exit).
    if (!lock.try_lock_for(grace)) return;
  }
  if (!sidecar.child) return;
  platform::Child child = std::move(*sidecar.child);
  sidecar.child.reset();
  {
    std::lock_guard pid_lock(sidecar.pid_mu);
    sidecar.pid = -1;
  }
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
  // The hook travels with the pending release, which the application's update record holds.
  return [weak = platform::WeakAppHandle(app)] {
    if (auto live = weak.lock(); live.valid()) stop_host(live);
  };
}

}  // namespace brovanite
