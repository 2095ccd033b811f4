/*
 * Answers the host's update requests from the shared Updates record. A check's reply carries the
 * resulting state, while an install's reply only tells whether its thread was started, since the
 * work goes on after the answer.
 */
#include "src/shell/update_replies.h"

#include <mutex>

#include "platform/base/threads.h"
#include "src/update/update_check.h"
#include "src/update/update_install.h"
#include "src/update/update_messages.h"
#include "src/update/updates.h"

namespace brovanite {

platform::Json update_check_reply(const platform::AppHandle& app) {
  std::shared_ptr<Updates> updates = state_updates(app);
  return {{"update", check_for_update(make_updater(app), *updates)}};
}

platform::Json update_install_reply(const platform::AppHandle& app) {
  std::shared_ptr<Updates> updates = state_updates(app);
  bool pending;
  {
    // Held for this one read only: install_pending_update takes the same mutex on its own thread
    // and looks at the slot again.
    std::lock_guard lock(updates->pending_mutex);
    pending = updates->pending.has_value();
  }
  if (!pending) return {{"error", kNothingPendingMessage}};
  if (std::optional<std::string> refusal = self_update_refusal()) return {{"error", *refusal}};
  // Only read here: the install claims the flag itself, so of two requests that both pass, only one
  // install goes ahead.
  if (updates->install_running.load()) return {{"error", kInstallRunningMessage}};
  // The lambda owns an app handle and a share of the record, because the thread outlives this
  // call.
  platform::Status started = platform::spawn_detached(
      [app = platform::clone_app_handle(app), updates] { (void)install_pending_update(app, *updates); });
  if (!started) return {{"error", "The update could not be started: " + started.error().message}};
  return {{"started", true}};
}

}  // namespace brovanite
