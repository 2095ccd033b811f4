/*
 * Turns configuration into the settings that a check and the releases it finds share. The plugin's
 * JSON becomes an UpdaterConfig, the builder functions gather it with headers, a target and
 * arguments, and updater_build checks the endpoints and settles the packaging kind, the system
 * names and the file to replace. The result is held as const behind a shared pointer, and
 * updater_client_config derives a client description from it.
 */
#include "platform/plugins/updater/updater.h"

#include "platform/base/app_image.h"
#include "platform/base/files.h"
#include "platform/plugins/updater/manifest.h"

namespace platform {
bool is_https_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // The scheme alone, 8 characters, is refused; from 9 on, the loop below can index the address
  // without a further bounds check.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

Result<UpdaterConfig> updater_config_from_settings(const Json& settings) {
  UpdaterConfig config;
  if (settings.is_null()) return config;
  if (!settings.is_object()) return fail("the updater settings are not an object");
  if (const auto it = settings.find("endpoints"); it != settings.end()) {
    if (!it->is_array()) return fail("the updater setting \"endpoints\" is not an array");
    for (const auto& e : *it) {
      if (!e.is_string()) return fail("an entry of the updater setting \"endpoints\" is not a text");
      config.endpoints.push_back(e.get<std::string>());
    }
  }
  if (const auto it = settings.find("pubkey"); it != settings.end()) {
    if (!it->is_string()) return fail("the updater setting \"pubkey\" is not a text");
    config.pubkey = it->get<std::string>();
  }
  if (const auto it = settings.find("requireSignedVersion"); it != settings.end()) {
    if (!it->is_boolean()) return fail("the updater setting \"requireSignedVersion\" is not a boolean");
    config.require_signed_version = it->get<bool>();
  }
  if (const auto it = settings.find("windows"); it != settings.end()) {
    if (!it->is_object()) return fail("the updater setting \"windows\" is not an object");
    if (const auto mode = json_string_at(*it, "installMode")) config.windows_install_mode = *mode;
  }
  return config;
}

UpdaterBuilder updater_builder_new(std::string app_name, Semver current_version, UpdaterConfig config) {
  UpdaterBuilder b;
  b.app_name = std::move(app_name);
  b.current_version = std::move(current_version);
  b.config = std::move(config);
  return b;
}

void updater_builder_headers(UpdaterBuilder& builder, HttpHeaders headers) {
  // Appends, so repeated calls add up and a name given twice stays in the list twice.
  for (auto& h : headers) builder.headers.push_back(std::move(h));
}

void updater_builder_set_text(UpdaterBuilder& builder, std::string target) {
  builder.target = std::move(target);
}

void updater_builder_add_args(UpdaterBuilder& builder, const std::vector<std::string>& args) {
  builder.installer_args.insert(builder.installer_args.end(), args.begin(), args.end());
}

UpdaterResult<Updater> updater_build(UpdaterBuilder builder) {
  if (builder.config.endpoints.empty()) {
    return updater_fail(UpdaterErrorKind::InvalidConfig, "the updater has no endpoint configured");
  }
  // One address that is not https refuses the whole build; it is not skipped in favour of the
  // others.
  for (const auto& e : builder.config.endpoints) {
    if (!is_https_address(e)) {
      return updater_fail(UpdaterErrorKind::InvalidConfig,
                          "the update endpoint \"" + e + "\" is not an https address");
    }
  }
  auto settings = std::make_shared<UpdaterSettings>();
  // A kind set in code wins over the program's marker. It is settled first because both the system
  // names and the app image lookup below depend on it.
  settings->bundle_type = builder.config.bundle_type ? builder.config.bundle_type : bundle_type_marker();
  if (builder.target) {
    // An explicit target is the only name searched for, and updater_target is not asked, so the
    // build also works on a processor it does not know.
    settings->platform_names = {*builder.target};
  } else {
    const auto target = updater_target();
    if (!target)
      return updater_fail(UpdaterErrorKind::UnsupportedTarget, "this processor has no update releases");
    settings->platform_names = platform_names(*target, settings->bundle_type);
  }
  if (builder.config.executable_path) {
    settings->executable_path = *builder.config.executable_path;
  } else {
    auto exe = current_exe_path();
    if (!exe) {
      return updater_fail(UpdaterErrorKind::Io,
                          "the path of the running program is unknown: " + exe.error().message);
    }
    // An app image that runs from a mount of itself replaces the image, never a file that an
    // inherited $APPIMAGE names.
    auto image = settings->bundle_type == BundleType::AppImage ? own_app_image(*exe) : std::nullopt;
    // Without an image of its own, the process falls back to its executable path; that also holds
    // for packaging kinds other than AppImage.
    settings->executable_path = image ? std::move(*image) : std::move(*exe);
  }
  // Moved last, because the steps above still read the builder's target and configuration.
  settings->builder = std::move(builder);
  return Updater{std::move(settings)};
}

HttpClientConfig updater_client_config(const UpdaterSettings& settings,
                                       std::chrono::milliseconds total_timeout) {
  HttpClientConfig config;
  config.total_timeout = total_timeout;
  config.ca_file = settings.builder.config.ca_file;
  // The hook runs last and its answer replaces the whole description, so it can change the time
  // limit and the CA file, and loses both if it returns a fresh one.
  if (settings.builder.configure_client) config = settings.builder.configure_client(std::move(config));
  return config;
}

}  // namespace platform
