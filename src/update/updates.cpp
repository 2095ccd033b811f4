/*
 * Keeps the update record and tells the host about its changes. A change flows one way:
 * change_update_state merges it under the lock, then hands a full copy to on_change, which
 * register_updates connects to broadcast_update_state. register_updates has to run before
 * state_updates is first called, since a missing record is fatal there.
 */
#include "src/update/updates.h"

#include "platform/base/semver.h"
#include "src/link/host_writer.h"
#include "src/update/update_messages.h"

namespace brovanite {

std::shared_ptr<Updates> create_updates(std::string current_version, std::optional<std::string> refusal,
                                        std::function<void(platform::Json)> on_change) {
  auto updates = std::make_shared<Updates>();
  updates->on_change = std::move(on_change);
  // Written without the lock and without on_change: no other thread knows the record yet, and
  // creating it sends nothing.
  updates->state = platform::Json::object();
  updates->state["supported"] = true;
  updates->state["state"] = "idle";
  updates->state["current"] = std::move(current_version);
  updates->state["installable"] = !refusal.has_value();
  updates->state["why"] = refusal ? platform::Json(*refusal) : platform::Json(nullptr);
  return updates;
}

void change_update_state(Updates& updates, const platform::Json& changes) {
  platform::Json copy;
  {
    std::lock_guard lock(updates.state_mutex);
    // Merges the top-level keys only: {"state": "installing"} leaves "progress" as it was, and a
    // null value is stored as null rather than removing its key.
    for (const auto& [key, value] : changes.items()) updates.state[key] = value;
    copy = updates.state;
  }
  // Called after the lock is released, so a listener may read the state itself and a slow one does
  // not hold up other threads.
  if (updates.on_change) updates.on_change(std::move(copy));
}

platform::Json update_snapshot(Updates& updates) {
  std::lock_guard lock(updates.state_mutex);
  // The copy is made before the guard lets go, so the caller gets a consistent state.
  return updates.state;
}

void broadcast_update_state(const platform::AppHandle& app, platform::Json copy) {
  platform::Json message = platform::Json::object();
  message["op"] = "update";
  message["update"] = std::move(copy);
  (void)send_to_host(app, message);
}

void register_updates(const platform::AppHandle& app) {
  const std::string version = platform::semver_display(platform::app_context(app).package.package_version);
  // The refusal is read once here, so "installable" and "why" keep their first values, while
  // install requests ask again.
  auto updates = create_updates(version, self_update_refusal(),
                                // The record belongs to the application: a strong handle here
                                // would keep both alive for ever.
                                [weak = platform::WeakAppHandle(app)](platform::Json copy) {
                                  // Once the application is gone the handle is not valid and the
                                  // change is dropped.
                                  if (auto live = weak.lock(); live.valid())
                                    broadcast_update_state(live, std::move(copy));
                                });
  platform::manage_state_shared(app, std::move(updates));
}

std::shared_ptr<Updates> state_updates(const platform::AppHandle& app) {
  auto updates = platform::try_app_state<Updates>(app);
  if (!updates) platform::fatal("state not managed for the update record");
  return updates;
}

}  // namespace brovanite
