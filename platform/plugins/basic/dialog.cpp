#include "platform/plugins/basic/dialog.h"

namespace platform {

Plugin dialog_plugin() { return Plugin{kDialogPluginName, {}, {}}; }

}  // namespace platform
