// Ending the host: close its input (it runs with BROVANITE_EXIT_WITH_STDIN=1, so that asks it to
// exit), check every 50 ms whether it has ended, and kill it once 6 s have passed.
#pragma once

#include <chrono>
#include <functional>

#include "platform/app/app.h"

namespace brovanite {

inline constexpr std::chrono::milliseconds kHostStopGrace{6000};
inline constexpr std::chrono::milliseconds kHostStopPoll{50};

/// Takes the host out of `Sidecar` and ends it, reaping it in every case; returns at once when none
/// is connected. Holds the `Sidecar` lock for the whole stop, so senders meanwhile wait and then
/// find no host. Ignores every error. `grace` is the time the host gets to end once its input is
/// closed. A sender stuck writing to a host that stopped reading gets the same time to let go of
/// the lock; then the host is killed, which fails the write, and the stop goes on (or, when the
/// write still holds the lock after another `grace`, returns without waiting further).
void stop_host(const platform::AppHandle& app, std::chrono::milliseconds grace = kHostStopGrace);

/// The updater's hook before an installer runs: stops the host of the application it holds.
/// Callable more than once (later calls find no host).
std::function<void()> stop_host_before_install(const platform::AppHandle& app);

}  // namespace brovanite
