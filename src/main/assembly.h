// The application as the process entry assembles it: the plugins in their fixed order, the page
// permission handler, the shared records of the host link and the window registry, and the set-up
// step; then the configuration, built on a thread with a large stack.
#pragma once

#include <cstddef>

#include "platform/app/app.h"
#include "platform/app/context.h"

namespace brovanite {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kSpeechPluginName = "dunmoral-speech";

/// The plugins, in order: single instance (left out only when BROVANITE_NO_SINGLE_INSTANCE is
/// exactly "1"), notification, deep link, opener, dialog, updater, "dunmoral-speech".
std::vector<platform::Plugin> shell_plugins();

/// Steps 1 to 8 of the start: a builder with the plugins, the permission handler, `Sidecar` and
/// `PendingLinks` (empty), `Windows` from windows.json in the data folder, and `setup_app`.
platform::AppBuilder assemble_app();

/// The configuration, built on a thread with an 8 MiB stack. Fatal (status 101 on the main thread)
/// when the thread cannot be created or the build fails.
platform::AppContext build_context_or_fatal(int large_icon_size);

}  // namespace brovanite
