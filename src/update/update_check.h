// Looking for a newer release: the updater built for one check from the plugin's settings, the
// check that records its outcome in the update state and the pending slot, and the loop that
// checks soon after the host is ready and then at most once a day.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "platform/plugins/updater/updater.h"
#include "src/update/updates.h"

namespace brovanite {

/// The time limits of the updater's requests: the manifest request has both, the package download
/// the read limit alone.
struct UpdateTimeouts {
  std::chrono::milliseconds request{std::chrono::seconds(120)};
  std::chrono::milliseconds read{std::chrono::seconds(120)};
};

/// The client configuration hook: `description` with its read limit set to `read_timeout`.
platform::HttpClientConfig configure_update_client(std::chrono::milliseconds read_timeout,
                                                   platform::HttpClientConfig description);

/// An updater for one check: the plugin's settings, the application's name and version, the launch
/// arguments, the request limits, `stop_host_before_install` as the hook before an install and
/// `configure_update_client` as the client hook.
platform::UpdaterResult<platform::Updater> make_updater(const platform::AppHandle& app,
                                                        const UpdateTimeouts& timeouts = {});

/// Runs one check and answers a copy of the state afterwards. While an install runs it changes
/// nothing and answers the state as it is. Failures end up in the state ("error"), never here.
platform::Json check_for_update(platform::UpdaterResult<platform::Updater> updater, Updates& updates);

/// "checkedAt" as the loop counts it: a non-negative integer, else 0.
std::uint64_t checked_at_of(const platform::Json& state);

struct UpdateLoopTiming {
  std::chrono::milliseconds first_delay{std::chrono::seconds(5)};
  std::chrono::milliseconds pass_interval{std::chrono::seconds(3600)};
  /// A pass checks when the last check ended at least this long ago (or never).
  std::uint64_t check_age_ms = 86'400'000;
  UpdateTimeouts timeouts;
  /// Called after every pass, checked or not (lets a caller follow the loop).
  std::function<void()> after_pass;
};

/// Whether a pass at `now` checks, given the last check's "checkedAt" (0: never).
bool update_pass_due(std::uint64_t now, std::uint64_t checked_at, std::uint64_t check_age_ms);

/// The check loop: waits `first_delay`, then passes every `pass_interval`; a pass checks unless this
/// copy refuses to update itself or the last check is younger than `check_age_ms`. Returns only
/// when `stop` is requested (never with the default token).
void update_loop(const platform::AppHandle& app, const UpdateLoopTiming& timing = {},
                 std::stop_token stop = {});

}  // namespace brovanite
