#include "platform/plugins/basic/opener.h"

namespace platform {

Plugin opener_plugin() { return Plugin{kOpenerPluginName, {}, {}}; }

}  // namespace platform
