// Starting the host: find it, offer it a loopback port, start it with its environment and three
// pipes, wait for its ready line (echoing what it writes before), then connect it to the rest of
// the shell. A start that fails is reported on standard error and in the main window's page; the
// host is then not connected and nothing retries.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "src/main/host_paths.h"

namespace brovanite {

/// How long a host that ended before its ready line gets for its last error lines to arrive.
inline constexpr std::chrono::milliseconds kErrorTailWait{300};

/// The variables the host gets on top of the shell's environment, in the order they are set.
std::vector<std::pair<std::string, std::string>> host_environment(const HostPaths& paths,
                                                                  const std::string& port);

/// Runs once, on the host-start thread, with the main window: locates and starts the host, waits
/// (without a time limit) for its ready line, then stores it in `Sidecar`, starts the output
/// reader, sends the queued deep links and the update state, starts the update loop and hands the
/// host's address to the windows. Reports only through its effects.
void start_host(const platform::AppHandle& app, const platform::Window& main_window);

/// The page script that shows a start failure: `quoted` is the failure text as a JSON string
/// literal, quotes included.
std::string start_failure_script(std::string_view quoted);

/// Main thread: runs `start_failure_script(quoted)` in the main window's page, now and after every
/// later page load of that window; errors are ignored.
void show_start_failure(const platform::Window& main_window, const std::string& quoted);

}  // namespace brovanite
