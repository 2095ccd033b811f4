/*
 * Fills the framework's configuration record from constants and the build settings, and builds the
 * package identity beside it. The version goes into the configuration as plain text;
 * build_package_identity is where it gets parsed, so a malformed one surfaces there and not in
 * build_app_config. The updater's settings are a JSON object of their own, filed among the plugin
 * settings.
 */
#include "config/app_config.h"

#include "platform/web/app_origin.h"

namespace brovanite {

using platform::Json;

Json updater_settings(const BuildSettings& settings) {
  Json updater = Json::object();
  // The host is inserted as it stands, so an optional port such as ":8443" lands between the host
  // name and the path.
  updater["endpoints"] =
      Json::array({"https://" + std::string(settings.update_host) + "/downloads/brovanite/latest.json"});
  updater["pubkey"] = std::string(settings.update_pubkey);
  updater["requireSignedVersion"] = true;
  Json windows = Json::object();
  windows["installMode"] = "passive";
  updater["windows"] = std::move(windows);
  return updater;
}

platform::AppConfig build_app_config(const BuildSettings& settings) {
  platform::AppConfig config;
  config.product_name = kProductName;
  config.app_version = kAppVersion;
  config.app_identifier = settings.app_identifier;

  // default-src stands in for fetch directives not listed here, such as font-src, but not for
  // base-uri, form-action or frame-ancestors, so those need entries of their own.
  auto& csp = config.content_security_policy;
  csp.emplace("base-uri", "'self'");
  // Without the ipc: scheme and the IPC origin here, the policy would block page requests to them.
  csp.emplace("connect-src", "'self' ipc: " + std::string(platform::kIpcOrigin));
  csp.emplace("default-src", "'self'");
  csp.emplace("form-action", "'self'");
  csp.emplace("frame-ancestors", "'none'");
  csp.emplace("img-src", "'self' data:");
  csp.emplace("object-src", "'none'");
  csp.emplace("script-src", "'self'");
  csp.emplace("style-src", "'self' 'unsafe-inline'");

  config.frontend_dir = "../loading";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.sidecar_binaries = {"binaries/brovanite-host"};

  Json schemes = Json::array({"brovanite"});
  Json desktop = Json::object();
  desktop["schemes"] = std::move(schemes);
  Json deep_link = Json::object();
  deep_link["desktop"] = std::move(desktop);
  config.plugin_settings.emplace("deep-link", std::move(deep_link));
  config.plugin_settings.emplace("updater", updater_settings(settings));
  return config;
}

platform::Result<platform::PackageInfo> build_package_identity(std::string_view version_text) {
  platform::PackageInfo package;
  package.product_name = kProductName;
  auto version = platform::semver_parse(version_text);
  if (!version) {
    return platform::fail("invalid package version \"" + std::string(version_text) +
                          "\": " + version.error().message);
  }
  package.package_version = std::move(*version);
  package.package_authors = "";
  package.package_description =
      "Brovanite desktop shell: runs dm-host (its sidecar), shows its UI, updates itself (signed)";
  package.package_name = "brovanite";
  return package;
}

}  // namespace brovanite
