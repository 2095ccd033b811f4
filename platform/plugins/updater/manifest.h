// The release manifest that an update endpoint answers, and the names of the systems in it.
//
// A manifest is a JSON object: "version" (a Semantic Versioning text), "notes" (optional text),
// "pub_date" (optional, any value) and "platforms", which maps a system name to an object with the
// package's "url" (https) and its "signature" (the base64 of a minisign signature file). A system
// name is "linux-" and the processor ("linux-x86_64", "linux-aarch64"); a copy installed from a
// package first looks for the name with its packaging kind added ("linux-x86_64-deb",
// "linux-x86_64-appimage", "linux-x86_64-rpm"), then for the plain name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/semver.h"
#include "platform/plugins/updater/bundle_marker.h"
#include "platform/plugins/updater/updater_error.h"

namespace platform {

struct ReleaseManifest {
  Semver version;
  std::string version_text;
  std::optional<std::string> notes;
  /// The whole manifest as it came, for the keys the updater does not read itself ("pub_date").
  Json raw;
};

struct PlatformEntry {
  std::string name;  // the system name it was found under
  std::string url;
  std::string signature;
};

/// Reads a manifest body; a body that is not a JSON object with a valid "version" is
/// `ManifestInvalid`.
UpdaterResult<ReleaseManifest> parse_release_manifest(std::string_view body);

/// The first of `names` that "platforms" has. None of them: `PlatformNotInManifest` when one name
/// was asked for, `FallbackPlatformsNotInManifest` when several were. An entry without a text "url"
/// and "signature", or a "platforms" that is not an object, is `ManifestInvalid`.
UpdaterResult<PlatformEntry> select_platform(const ReleaseManifest& manifest,
                                             const std::vector<std::string>& names);

/// "linux-" and this processor's name; nothing on a processor without a release name.
std::optional<std::string> updater_target();

/// The system names to look for, in order: the packaging-specific one first when there is a kind.
std::vector<std::string> platform_names(const std::string& target, std::optional<BundleType> kind);

}  // namespace platform
