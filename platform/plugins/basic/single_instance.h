// The single-instance plugin: one running instance per user and application identifier. At set-up a
// launch claims the instance socket (platform/plugins/instance); when another instance already runs,
// this launch hands it its argument list and working folder and ends with status 0 before any
// window exists; when the running instance does not take them, it says so on standard error and
// ends with status 1, again starting nothing. The running instance calls the plugin's callback on the main
// thread, once the application is ready, with each hand-over.
//
// When the mechanism itself fails (no private socket folder, a socket that cannot be bound), the
// failure is reported on standard error and the launch runs on its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kSingleInstancePluginName = "single-instance";

/// The exit status of a launch whose hand-over to the running instance failed.
inline constexpr int kHandOverFailedStatus = 1;

/// Called on the main thread of the running instance: the second launch's arguments (program path
/// first) and its working folder.
using SecondInstanceFn =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

struct SingleInstanceOptions {
  SecondInstanceFn on_second_instance;
  /// The folder of the instance socket; empty: `instance_socket_dir()`.
  std::string socket_dir;
  /// Ends a launch that found another instance running, with the process's exit status: 0 when it
  /// handed over, `kHandOverFailedStatus` when that failed; empty: the process ends with it.
  std::function<void(int status)> end_launch;
};

/// The plugin with the socket folder of this user and the process's end after a hand-over.
Plugin single_instance_plugin(SecondInstanceFn on_second_instance);
Plugin single_instance_plugin(SingleInstanceOptions options);

}  // namespace platform
