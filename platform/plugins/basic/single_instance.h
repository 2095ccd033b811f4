// The single-instance plugin: a second launch of the program hands its argument list and working
// folder to the running instance and ends with status 0; the running instance's callback runs on
// the main thread with them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kSingleInstancePluginName = "single-instance";

/// Called on the main thread of the running instance: the second launch's arguments (program path
/// first) and its working folder.
using SecondInstanceFn =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

Plugin single_instance_plugin(SecondInstanceFn on_second_instance);

}  // namespace platform
