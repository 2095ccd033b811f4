/*
 * Set-up registers an empty marker, which `open_with_system` looks for before reaching the
 * backend.
 */
#include "platform/plugins/basic/opener.h"

namespace platform {

Plugin opener_plugin() {
  Plugin plugin{kOpenerPluginName, {}, {}};
  plugin.setup = [](const AppHandle& app) -> Status {
    manage_state(app, detail::OpenerRegistered{});
    return {};
  };
  return plugin;
}

}  // namespace platform
