// The update state of the whole process: one JSON object saying whether this copy can update
// itself, what the last check found and how far an install has come, sent whole to the host as an
// "update" message after every change. Also the release that the last successful check found and
// the flag of a running install.
//
// Every change goes through `change_update_state`: lock, write the changed keys, copy the whole
// object, unlock, then hand the copy to the change callback. No callback runs under a lock of the
// record, and the `state` and `pending` locks are never held together.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "platform/plugins/updater/updater.h"

namespace brovanite {

struct Updates {
  /// Gets a copy of the whole state object after each change; callable from any thread.
  std::function<void(platform::Json)> on_change;
  std::mutex state_mutex;
  platform::Json state;
  std::mutex pending_mutex;
  /// The release the last successful check found; none at start.
  std::optional<platform::Update> pending;
  /// True while an install is under way; claimed and released only by atomic exchanges.
  std::atomic<bool> install_running{false};
};

/// A new record: the state object with its five creation keys ("supported" true, "state" "idle",
/// "current", "installable" true exactly when there is no `refusal`, "why" the refusal or null),
/// nothing pending, no install running. Sends nothing.
std::shared_ptr<Updates> create_updates(std::string current_version, std::optional<std::string> refusal,
                                        std::function<void(platform::Json)> on_change);

/// The change step: writes every key of the object `changes` into the state (inserted or
/// replaced; no other key is touched), then hands a copy of the whole object to `on_change`.
void change_update_state(Updates& updates, const platform::Json& changes);

/// A copy of the whole state object.
platform::Json update_snapshot(Updates& updates);

/// The change callback of this program: sends {"op": "update", "update": copy} to the host; whether
/// a host received it is not looked at.
void broadcast_update_state(const platform::AppHandle& app, platform::Json copy);

/// The set-up step's part: creates the record for this program (its running version, the refusal
/// of `self_update_refusal`, `broadcast_update_state` as the callback) and registers it.
void register_updates(const platform::AppHandle& app);

/// The registered record; fatal when none is registered.
std::shared_ptr<Updates> state_updates(const platform::AppHandle& app);

}  // namespace brovanite
