/*
 * Links callers to the update code by fetching the shared Updates record and picking a thread: a
 * check stays on the caller's, while an install and the check loop each get a detached one.
 * Nothing joins those threads, so each owns what it works with.
 */
#include "src/update/update_requests.h"

#include <string>
#include <system_error>
#include <thread>

#include "src/update/update_install.h"
#include "src/update/update_messages.h"

namespace brovanite {

platform::Json update_check_request(const platform::AppHandle& app, const UpdateTimeouts& timeouts) {
  std::shared_ptr<Updates> updates = state_updates(app);
  return {{"update", check_for_update(make_updater(app, timeouts), *updates)}};
}

platform::Json update_install_request(const platform::AppHandle& app) {
  std::shared_ptr<Updates> updates = state_updates(app);
  bool pending;
  {
    std::lock_guard lock(updates->pending_mutex);
    pending = updates->pending.has_value();
  }
  if (!pending) return {{"error", kNothingPendingMessage}};
  if (auto refusal = self_update_refusal()) return {{"error", *refusal}};
  // Reads the flag without claiming it. install_pending_update claims it, so two requests that
  // both pass here still lead to one install.
  if (updates->install_running.load()) return {{"error", kInstallRunningMessage}};
  // std::thread reports a failed start by throwing std::system_error, which becomes an error reply
  // here.
  try {
    std::thread([app = platform::clone_app_handle(app), updates] { (void)install_pending_update(app, *updates); })
        .detach();
  } catch (const std::system_error& e) {
    return {{"error", std::string("The update could not be started: ") + e.what()}};
  }
  return {{"started", true}};
}

platform::Json update_state_copy(const platform::AppHandle& app) { return update_snapshot(*state_updates(app)); }

void start_update_loop_thread(const platform::AppHandle& app, UpdateLoopTiming timing) {
  try {
    // The timing is copied, as the caller's object may be gone by then. No stop token is passed,
    // so the loop runs on.
    std::thread([app = platform::clone_app_handle(app), timing] { update_loop(app, timing); }).detach();
  } catch (const std::system_error& e) {
    platform::fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace brovanite
