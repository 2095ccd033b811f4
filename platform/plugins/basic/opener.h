// The opener plugin: opens a URL or a file with the system's default handler.
#pragma once

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kOpenerPluginName = "opener";

Plugin opener_plugin();

}  // namespace platform
