// The fixed application configuration that the program hands the framework when it builds the
// application: identity, content security policy, plugin settings, embedded pages, window icon and
// the permission data of the command authority. Built once at start, read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/semver.h"
#include "platform/web/page_types.h"
#include "platform/web/permissions.h"

namespace platform {

/// An image as rows of red, green, blue, alpha bytes, top row first.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppConfig {
  std::string product_name;
  std::string app_version;
  std::string app_identifier;
  /// Directive name -> its sources, blank-separated. Order is not significant.
  std::map<std::string, std::string> content_security_policy;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> sidecar_binaries;
  /// Plugin id -> its settings; each plugin reads its own entry once at set-up.
  std::map<std::string, Json> plugin_settings;
};

struct PackageInfo {
  std::string product_name;
  Semver package_version;
  std::string package_authors;
  std::string package_description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  std::optional<RgbaImage> window_icon;
  PackageInfo package;
  AssetTable embedded_assets;
  PermissionData permissions;
};

}  // namespace platform
