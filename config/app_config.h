// The application settings compiled into the program: identity, content security policy,
// build-time data and the plugins' settings, and the package identity.
#pragma once

#include <string_view>

#include "config/app_version.h"
#include "config/build_settings.h"
#include "platform/app/context.h"
#include "platform/base/result.h"

namespace brovanite {

inline constexpr std::string_view kProductName = "Brovanite";
// kAppVersion comes from the build setting BROVANITE_APP_VERSION ("0.8.4" unless a release sets
// another).

/// The application settings, built in their fixed order from constants and `settings`.
platform::AppConfig build_app_config(const BuildSettings& settings);

/// The "updater" settings object: exactly "endpoints", "pubkey", "requireSignedVersion", "windows".
platform::Json updater_settings(const BuildSettings& settings);

/// The package identity with `package_version` parsed from `version_text` under Semantic
/// Versioning 2.0.0; a text that does not parse is an error that carries the parser's.
platform::Result<platform::PackageInfo> build_package_identity(std::string_view version_text);

}  // namespace brovanite
