// The dialog plugin: native file dialogs, shown on the main thread.
#pragma once

#include "platform/app/app.h"

namespace platform {

inline constexpr const char* kDialogPluginName = "dialog";

Plugin dialog_plugin();

}  // namespace platform
