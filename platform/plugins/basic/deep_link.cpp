#include "platform/plugins/basic/deep_link.h"

namespace platform {

Plugin deep_link_plugin() { return Plugin{kDeepLinkPluginName, {}, {}}; }

Result<std::vector<std::string>> deep_link_current(const AppHandle& app) {
  (void)app;
  return std::vector<std::string>{};
}

void deep_link_handle_args(const AppHandle& app, const std::vector<std::string>& args) {
  (void)app;
  (void)args;
}

}  // namespace platform
