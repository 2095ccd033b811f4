// Ending the host: close its input, give it 6 s to exit, then kill it.
#pragma once

#include <chrono>
#include <functional>

#include "platform/app/app.h"

namespace brovanite {

inline constexpr std::chrono::milliseconds kHostStopGrace{6000};
inline constexpr std::chrono::milliseconds kHostStopPoll{50};

/// Takes the host out of `Sidecar` and ends it; returns at once when none is connected. Holds the
/// `Sidecar` lock for the whole stop, so senders meanwhile wait and then find no host.
void stop_host(const platform::AppHandle& app);

/// The updater's before-exit hook: stops the host right before an installer runs. Callable more
/// than once.
std::function<void()> stop_host_before_install(const platform::AppHandle& app);

}  // namespace brovanite
