/*
 * Runs the configuration builders one after another and moves their results into a single
 * AppContext. The first version or permission error is returned as it is, and the parts already
 * built are dropped.
 */
#include "config/app_context.h"

#include "config/app_config.h"
#include "config/build_settings.h"
#include "config/icon_images.h"
#include "config/permission_manifests.h"
#include "config/window_icon.h"

namespace brovanite {

platform::Result<platform::AppContext> build_app_context(platform::AssetTable embedded_assets,
                                                         int large_icon_size) {
  platform::AppConfig config = build_app_config(build_settings());
  std::optional<platform::RgbaImage> window_icon = make_window_icon(embedded_icon_images(), large_icon_size);
  // Reads config.app_version, so it has to come before config is moved into the result below.
  auto package = build_package_identity(config.app_version);
  if (!package) return std::unexpected(package.error());
  auto permissions = build_permission_data();
  if (!permissions) return std::unexpected(permissions.error());
  return platform::AppContext{
      .config = std::move(config),
      .window_icon = std::move(window_icon),
      .package = std::move(*package),
      .embedded_assets = std::move(embedded_assets),
      .permissions = std::move(*permissions),
  };
}

}  // namespace brovanite
