// The updater plugin as the application framework sees it: at set-up it reads its entry "updater"
// of the configuration's plugin settings into its configuration record, a managed record that
// every thread reaches through the application handle.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/app/app.h"
#include "platform/plugins/updater/updater.h"

namespace platform {

inline constexpr std::string_view kUpdaterPluginName = "updater";

/// What a program sets in code; none of it comes from settings.
struct UpdaterPluginOptions {
  /// CA certificates to trust instead of the system's store (tests bring their own CA).
  std::string ca_file;
  std::optional<std::string> executable_path;
  std::optional<BundleType> bundle_type;
  InstallTools install_tools;
};

/// The plugin. Its set-up fails with a readable text when its settings have the wrong shape.
Plugin updater_plugin(UpdaterPluginOptions options = {});

/// The plugin's configuration record; null before the plugin's set-up ran (or without the plugin).
std::shared_ptr<UpdaterConfig> try_state_updater(const AppHandle& app);

}  // namespace platform
