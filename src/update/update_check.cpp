/*
 * Builds an updater, runs one check with it, files the outcome, and repeats this in a timed loop.
 * check_for_update writes to two places of the Updates record, each under its own mutex: the
 * release goes into the pending slot, its description into the state. The slot is changed first,
 * so a listener told "available" already finds the release there. update_loop reads "checkedAt"
 * back from the state, so a check asked for by the host also postpones the loop's next one.
 */
#include "src/update/update_check.h"

#include <condition_variable>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/plugins/updater/plugin.h"
#include "src/link/host_stop.h"
#include "src/update/update_messages.h"

namespace brovanite {
namespace {

// Sleeps for `d`, or until `stop` is requested; answers false when stopped.
bool sleep_for(std::chrono::milliseconds d, const std::stop_token& stop) {
  std::mutex mu;
  // The "any" variant is needed for the wait that takes a stop token. Nothing notifies it and the
  // predicate stays false, so only the time limit or a stop ends the wait.
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  (void)cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

std::string endpoint_host(const platform::Updater& updater) {
  // The first endpoint alone names the site in messages, whichever one was asked; without
  // endpoints the name is empty.
  const auto& endpoints = updater.settings->builder.config.endpoints;
  return endpoints.empty() ? std::string() : update_host_name(endpoints.front());
}

}  // namespace

platform::HttpClientConfig configure_update_client(std::chrono::milliseconds read_timeout,
                                                   platform::HttpClientConfig description) {
  description.read_timeout = read_timeout;
  return description;
}

platform::UpdaterResult<platform::Updater> make_updater(const platform::AppHandle& app,
                                                        const UpdateTimeouts& timeouts) {
  const auto config = platform::try_state_updater(app);
  // A missing plugin becomes an error value, which check_for_update accepts as its argument and
  // records like any failed check.
  if (!config) {
    return platform::updater_fail(platform::UpdaterErrorKind::InvalidConfig,
                                  "the updater plugin is not set up");
  }
  const auto& package = platform::app_context(app).package;
  auto builder = platform::updater_builder_new(package.product_name, package.package_version, *config);
  platform::updater_builder_add_args(builder, platform::launch_args());
  builder.timeout = timeouts.request;
  builder.on_before_exit = stop_host_before_install(platform::clone_app_handle(app));
  // The limit is copied into the hook, because `timeouts` may be a temporary that is gone when the
  // hook runs.
  builder.configure_client = [read = timeouts.read](platform::HttpClientConfig description) {
    return configure_update_client(read, std::move(description));
  };
  return platform::updater_build(std::move(builder));
}

platform::Json check_for_update(platform::UpdaterResult<platform::Updater> updater, Updates& updates) {
  // The running install owns the state: a check would overwrite its "downloading" or "installing".
  if (updates.install_running.load()) return update_snapshot(updates);
  change_update_state(updates, {{"state", "checking"}, {"error", nullptr}});

  std::string host;
  // Starts as an error only because it needs some value; both branches below replace it.
  platform::UpdaterResult<std::optional<platform::Update>> outcome =
      std::unexpected(platform::UpdaterError{});
  if (updater) {
    host = endpoint_host(*updater);
    outcome = platform::updater_check(*updater);
  } else {
    outcome = std::unexpected(std::move(updater.error()));
  }
  // Taken once the check is over and recorded for failures too, so the loop lets a failed check
  // age like a successful one before it tries again.
  const std::uint64_t now = platform::unix_millis();

  if (!outcome) {
    bool pending;
    {
      std::lock_guard lock(updates.pending_mutex);
      pending = updates.pending.has_value();
    }
    // A failed check does not withdraw a release found earlier: the state goes back to "available"
    // with the error beside it, and version, notes and date stay as they were.
    change_update_state(updates, {{"state", pending ? "available" : "failed"},
                                  {"error", update_error_message(outcome.error(), host)},
                                  {"checkedAt", now}});
  } else if (!outcome->has_value()) {
    {
      std::lock_guard lock(updates.pending_mutex);
      // No newer release is offered, so one left by an earlier check is dropped and can no longer
      // be installed.
      updates.pending.reset();
    }
    change_update_state(updates, {{"state", "current"},
                                  {"checkedAt", now},
                                  {"version", nullptr},
                                  {"notes", nullptr},
                                  {"date", nullptr}});
  } else {
    platform::Update& release = **outcome;
    // Version, notes and date are taken out before the release is moved into the slot; afterwards
    // `release` is a moved-from object.
    const std::string version = release.version;
    const platform::Json notes = release.notes ? platform::Json(*release.notes) : platform::Json(nullptr);
    platform::Json date = nullptr;
    if (release.raw_json.is_object()) {
      if (const auto it = release.raw_json.find("pub_date"); it != release.raw_json.end()) date = *it;
    }
    {
      std::lock_guard lock(updates.pending_mutex);
      updates.pending = std::move(release);
    }
    change_update_state(
        updates,
        {{"state", "available"}, {"version", version}, {"notes", notes}, {"date", date}, {"checkedAt", now}});
  }
  return update_snapshot(updates);
}

std::uint64_t checked_at_of(const platform::Json& state) {
  const auto it = state.find("checkedAt");
  if (it == state.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A signed value needs its own look: -5 counts as 0, as do text, null and fractions, which reach
  // the last return.
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
  }
  return 0;
}

bool update_pass_due(std::uint64_t now, std::uint64_t checked_at, std::uint64_t check_age_ms) {
  if (checked_at == 0) return true;
  // A clock set back gives age 0 instead of an unsigned difference that wraps to a huge number.
  // With an age limit of 86,400,000, a check at 1,000 makes a pass due from 86,401,000 on.
  const std::uint64_t age = now >= checked_at ? now - checked_at : 0;
  return age >= check_age_ms;
}

void update_loop(const platform::AppHandle& app, const UpdateLoopTiming& timing, std::stop_token stop) {
  if (!sleep_for(timing.first_delay, stop)) return;
  for (;;) {
    {
      // Looked up in each pass and let go before the sleep, so the loop does not hold the record
      // while it waits.
      std::shared_ptr<Updates> updates = state_updates(app);
      const std::uint64_t now = platform::unix_millis();
      if (!self_update_refusal()) {
        std::uint64_t checked_at;
        {
          // The lock ends before the check starts, because check_for_update takes the same mutex
          // through change_update_state.
          std::lock_guard lock(updates->state_mutex);
          checked_at = checked_at_of(updates->state);
        }
        if (update_pass_due(now, checked_at, timing.check_age_ms)) {
          (void)check_for_update(make_updater(app, timing.timeouts), *updates);
        }
      }
    }
    if (timing.after_pass) timing.after_pass();
    if (!sleep_for(timing.pass_interval, stop)) return;
  }
}

}  // namespace brovanite
