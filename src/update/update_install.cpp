/*
 * Carries the pending release from download to restart and reports each stage through
 * change_update_state. install_pending_update works on its own clone of the release and claims
 * install_running, which turns away a second install and keeps checks from touching the state.
 * progress_step thins out the download's callbacks, so small chunks do not each become a message
 * to the host.
 */
#include "src/update/update_install.h"

#include "platform/plugins/updater/install.h"
#include "platform/plugins/updater/release.h"
#include "src/update/update_messages.h"

namespace brovanite {
namespace {

constexpr std::uint64_t kStepWithoutTotal = 1'048'576;

platform::Json progress_value(std::uint64_t done, std::optional<std::uint64_t> total) {
  return platform::Json{{"done", done}, {"total", total ? platform::Json(*total) : platform::Json(nullptr)}};
}

std::string failure_message(const platform::UpdaterError& error, const platform::Update& release) {
  const auto& endpoints = release.settings->builder.config.endpoints;
  const std::string host = endpoints.empty() ? std::string() : update_host_name(endpoints.front());
  // Asked first, because update_error_message has no sentence for a time-out.
  if (platform::http_error_is_timeout(error)) return download_stalled_message(host);
  return update_error_message(error, host);
}

}  // namespace

bool progress_step(DownloadProgress& progress, std::uint64_t n, std::optional<std::uint64_t> total) {
  progress.done += n;
  // A total of 10,000,000 gives a step of 200,000. For a total of 30 the division gives 0, and the
  // lower bound of 1 keeps an empty chunk from being reported.
  const std::uint64_t step = total ? std::max<std::uint64_t>(1, *total / 50) : kStepWithoutTotal;
  // The second test reports the end when the rest is less than a step: with a total of 1,000 and a
  // report at 990, the last 10 bytes are below the step of 20 but reach the total.
  if (progress.done - progress.last >= step || (total && progress.done == *total)) {
    progress.last = progress.done;
    return true;
  }
  return false;
}

void restart_after_update(const platform::AppHandle& app) {
  platform::set_restart_flag(app);
  if (platform::request_exit(app, kRestartExitCode)) return;
  platform::cleanup_before_exit(app);
  platform::restart_process(platform::launch_args());
}

platform::Json install_pending_update(const platform::AppHandle& app, Updates& updates,
                                      const InstallOptions& options) {
  std::optional<platform::Update> release;
  {
    std::lock_guard lock(updates.pending_mutex);
    // Cloned rather than moved out, so the release stays pending and can be tried again after a
    // failure, and the lock is not held during the download.
    if (updates.pending) release = platform::update_clone(*updates.pending);
  }
  if (!release) return {{"error", kNothingPendingMessage}};
  if (auto refusal = self_update_refusal()) return {{"error", *refusal}};
  // The exchange sets the flag and returns its old value in one step, so of two threads arriving
  // together just one goes on. It comes after the other refusals, which therefore have no flag to
  // give back.
  if (updates.install_running.exchange(true)) return {{"error", kInstallRunningMessage}};

  auto failed = [&](const platform::UpdaterError& error) {
    // Cleared before the state is sent, so a host that answers "failed" with a new request is not
    // told that an install is running.
    updates.install_running.exchange(false);
    const std::string message = failure_message(error, *release);
    change_update_state(updates, {{"state", "failed"}, {"error", message}, {"progress", nullptr}});
    return platform::Json{{"error", message}};
  };

  change_update_state(
      updates, {{"state", "downloading"}, {"error", nullptr}, {"progress", progress_value(0, std::nullopt)}});
  DownloadProgress progress;
  auto package = platform::update_download(*release, [&](std::size_t n, std::optional<std::uint64_t> total) {
    if (progress_step(progress, n, total))
      change_update_state(updates, {{"progress", progress_value(progress.done, total)}});
  });
  if (!package) return failed(package.error());

  change_update_state(updates, {{"state", "installing"}});
  if (auto installed = platform::update_install(*release, *package); !installed)
    return failed(installed.error());

  // From here on the flag stays set: no check or second install can start while the program is on
  // its way out.
  change_update_state(updates, {{"state", "restarting"}});
  platform::update_before_restart(*release);
  if (auto program = platform::update_restart_program(*release)) platform::set_restart_program(*program);
  if (options.restart) {
    options.restart(app);
  } else {
    restart_after_update(app);
  }
  return {{"ok", true}};
}

}  // namespace brovanite
