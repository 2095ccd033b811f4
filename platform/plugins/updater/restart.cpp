/*
 * Two restart steps chosen by packaging kind: Deb and Rpm run the exit hook, AppImage names the
 * file to start, and an unset kind gets neither.
 */
#include "platform/plugins/updater/install.h"

namespace platform {

void update_before_restart(const Update& update) {
  const auto kind = update.settings->bundle_type;
  if (kind != BundleType::Deb && kind != BundleType::Rpm) return;
  if (update.settings->builder.on_before_exit) update.settings->builder.on_before_exit();
}

std::optional<std::string> update_restart_program(const Update& update) {
  if (update.settings->bundle_type != BundleType::AppImage) return std::nullopt;
  return update.settings->executable_path;
}

}  // namespace platform
