// The updater: built from the plugin's settings and the application's name and version, it asks the
// configured endpoints for a release manifest and answers the release that this system should
// install, if any. Only a newer version counts (downgrades are not allowed).
//
// Usage: updater_builder_new, then the optional updater_builder_* steps and the hooks, then
// updater_build and updater_check. The release it answers (`Update`) carries everything its
// download and install need (release.h, install.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/semver.h"
#include "platform/plugins/updater/bundle_marker.h"
#include "platform/plugins/updater/http_client.h"
#include "platform/plugins/updater/updater_error.h"

namespace platform {

/// How system packages are installed. The defaults are the system's own tools; tests point them at
/// stand-ins. Argument vectors, never a shell.
struct InstallTools {
  std::vector<std::string> dpkg_install = {"/usr/bin/dpkg", "-i"};
  std::vector<std::string> rpm_install = {"/usr/bin/rpm", "-U", "--replacepkgs"};
  /// Runs the command after it as the administrator, asking the user to authenticate.
  std::vector<std::string> elevate = {"/usr/bin/pkexec"};
  /// Whether this process may install system packages itself; nothing: it may when it runs as root.
  std::optional<bool> as_root;
};

/// The updater plugin's configuration record: its settings from the application configuration,
/// and what the program sets in code (never read from settings).
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  /// Base64 of a minisign public-key file.
  std::string pubkey;
  bool require_signed_version = false;
  /// The Windows installer's mode ("passive"); kept for the settings' sake, unused on this system.
  std::string windows_install_mode;

  // Set in code only.
  /// CA certificates to trust instead of the system's store (tests bring their own CA).
  std::string ca_file;
  /// The program file an app image update replaces; nothing: the image this process runs from
  /// (own_app_image), else the running executable.
  std::optional<std::string> executable_path;
  /// The packaging kind; nothing: the program's marker (bundle_type_marker).
  std::optional<BundleType> bundle_type;
  InstallTools install_tools;
};

/// Reads the plugin's settings object ("endpoints", "pubkey", "requireSignedVersion", "windows");
/// a missing key keeps its default, a key of the wrong type is an error.
Result<UpdaterConfig> updater_config_from_settings(const Json& settings);

using ClientConfigHook = std::function<HttpClientConfig(HttpClientConfig)>;

struct UpdaterBuilder {
  std::string app_name;
  Semver current_version;
  UpdaterConfig config;
  HttpHeaders headers;
  /// The system name to look for instead of this system's own names.
  std::optional<std::string> target;
  /// The launch arguments to start the program with again; the shell restarts itself here, so
  /// the install does not use them.
  std::vector<std::string> installer_args;
  /// The total limit of the manifest request; zero means none.
  std::chrono::milliseconds timeout{0};
  /// Called once a package tool has installed a system package, right before the restart (the
  /// shell stops its host there; update_before_restart); never when an install fails, nor for an
  /// app image, which the program replaces itself.
  std::function<void()> on_before_exit;
  /// Every client description passes through it before a request.
  ClientConfigHook configure_client;
};

UpdaterBuilder updater_builder_new(std::string app_name, Semver current_version, UpdaterConfig config);
void updater_builder_headers(UpdaterBuilder& builder, HttpHeaders headers);
/// Sets the target: the one system name the manifest is searched for.
void updater_builder_set_text(UpdaterBuilder& builder, std::string target);
void updater_builder_add_args(UpdaterBuilder& builder, const std::vector<std::string>& args);

/// What a built updater and each release it finds share.
struct UpdaterSettings {
  UpdaterBuilder builder;
  /// The system names, in the order they are looked for.
  std::vector<std::string> platform_names;
  std::optional<BundleType> bundle_type;
  std::string executable_path;
};

struct Updater {
  std::shared_ptr<const UpdaterSettings> settings;
};

/// Needs at least one endpoint, each an https address, and a system with a release name.
UpdaterResult<Updater> updater_build(UpdaterBuilder builder);

/// A release found by a check: what the shell shows and what the download and install need.
struct Update {
  std::shared_ptr<const UpdaterSettings> settings;
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  /// The release manifest as the endpoint answered it.
  Json raw_json;
  std::string target;  // the system name the package was found under
  std::string download_url;
  std::string signature;  // base64 of a minisign signature file
};

inline Update update_clone(const Update& update) { return update; }

/// The client description for a request: the configured CA, then the hook.
HttpClientConfig updater_client_config(const UpdaterSettings& settings,
                                       std::chrono::milliseconds total_timeout);

/// The largest release manifest read; a longer answer is refused as an invalid manifest.
inline constexpr std::size_t kManifestSizeLimit = 1024 * 1024;

/// Whether `url` starts with "https://" (the scheme in any case) and has more after it.
bool is_https_address(std::string_view url);

/// Tries the endpoints in order with a GET asking for "application/json". 204 means no release;
/// a status from 200 to 299 carries the manifest; any other status goes on to the next endpoint.
/// A newer version with a package for this system is a release; an older or equal one is none.
/// Runs in the updater's transfer module (module.h), loaded on the first call.
UpdaterResult<std::optional<Update>> updater_check(const Updater& updater);

}  // namespace platform
