/*
 * Reads the plugin's settings at set-up, overlays the values the program gave in code, and stores
 * the result as managed state for try_state_updater to find.
 */
#include "platform/plugins/updater/plugin.h"

namespace platform {

Plugin updater_plugin(UpdaterPluginOptions options) {
  Plugin plugin;
  plugin.name = std::string(kUpdaterPluginName);
  plugin.setup = [options = std::move(options)](const AppHandle& app) -> Status {
    const auto& settings = app_context(app).config.plugin_settings;
    const auto it = settings.find(std::string(kUpdaterPluginName));
    // A missing entry is passed on as a null Json, which yields the defaults, so set-up succeeds
    // and updater_build later refuses the empty endpoint list.
    auto config = updater_config_from_settings(it == settings.end() ? Json() : it->second);
    if (!config) return fail("the updater plugin cannot be set up: " + config.error().message);
    config->ca_file = options.ca_file;
    config->executable_path = options.executable_path;
    config->bundle_type = options.bundle_type;
    config->install_tools = options.install_tools;
    manage_state(app, std::move(*config));
    return {};
  };
  return plugin;
}

std::shared_ptr<UpdaterConfig> try_state_updater(const AppHandle& app) {
  return try_app_state<UpdaterConfig>(app);
}

}  // namespace platform
