// Installing the release that the last successful check left pending: download with progress in
// the update state, verification, the updater's install, and the restart into the new version.
// Each step is announced through the update state; failures leave "failed" with the user's message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "src/update/updates.h"

namespace brovanite {

/// The exit code of the restart after an update.
inline constexpr int kRestartExitCode = 2147483647;

/// The byte counters of one download: received so far, and the count at the last report.
struct DownloadProgress {
  std::uint64_t done = 0;
  std::uint64_t last = 0;
};

/// The progress rule for a chunk of `n` bytes: adds `n` to done and answers whether a report is due
/// (then last = done). The step is a fiftieth of `total` (at least 1), or 1,048,576 bytes without a
/// total; a report is due when done has grown by a step since the last one, or reached the total.
bool progress_step(DownloadProgress& progress, std::uint64_t n, std::optional<std::uint64_t> total);

/// The restart once the update is installed: the restart flag, then the exit with
/// `kRestartExitCode` through the event loop; when the loop does not take it, the framework's
/// clean-up and an immediate restart with the launch arguments.
void restart_after_update(const platform::AppHandle& app);

struct InstallOptions {
  /// Runs after the "restarting" state; `restart_after_update` when empty.
  std::function<void(const platform::AppHandle&)> restart;
};

/// The whole install; answers {"error": text} or {"ok": true}. Refusals (nothing pending, a copy no
/// package installed, an install already running) change nothing and send nothing.
platform::Json install_pending_update(const platform::AppHandle& app, Updates& updates,
                                      const InstallOptions& options = {});

}  // namespace brovanite
