/*
 * Reads a release manifest and picks the package entry for one system from it.
 * parse_release_manifest checks the version and keeps the whole JSON in raw, where select_platform
 * later looks up "platforms", so a malformed platform list surfaces only at selection. The names
 * to look up can be built with updater_target and platform_names, and their order sets the
 * preference.
 */
#include "platform/plugins/updater/manifest.h"

namespace platform {

UpdaterResult<ReleaseManifest> parse_release_manifest(std::string_view body) {
  auto parsed = json_parse(body);
  if (!parsed) {
    return updater_fail(UpdaterErrorKind::ManifestInvalid,
                        "the release manifest is not valid JSON: " + parsed.error().message);
  }
  if (!parsed->is_object())
    return updater_fail(UpdaterErrorKind::ManifestInvalid, "the release manifest is not a JSON object");
  const auto version_text = json_string_at(*parsed, "version");
  if (!version_text)
    return updater_fail(UpdaterErrorKind::ManifestInvalid, "the release manifest has no \"version\" text");
  auto version = semver_parse(*version_text);
  if (!version) {
    return updater_fail(UpdaterErrorKind::ManifestInvalid,
                        "the release manifest's version \"" + *version_text +
                            "\" is not a Semantic Versioning version: " + version.error().message);
  }
  ReleaseManifest m;
  m.version = std::move(*version);
  m.version_text = *version_text;
  m.notes = json_string_at(*parsed, "notes");
  // Moved last, because the version and the notes are read from the same JSON object before it is
  // given away.
  m.raw = std::move(*parsed);
  return m;
}

UpdaterResult<PlatformEntry> select_platform(const ReleaseManifest& manifest,
                                             const std::vector<std::string>& names) {
  const auto platforms = manifest.raw.find("platforms");
  // A missing "platforms" is not malformed: it skips the search and ends as "not found" below.
  // Only a value of another type is rejected here.
  if (platforms != manifest.raw.end() && !platforms->is_object()) {
    return updater_fail(UpdaterErrorKind::ManifestInvalid,
                        "the release manifest's \"platforms\" is not an object");
  }
  if (platforms != manifest.raw.end()) {
    for (const auto& name : names) {
      const auto entry = platforms->find(name);
      if (entry == platforms->end()) continue;
      auto url = json_string_at(*entry, "url");
      auto signature = json_string_at(*entry, "signature");
      // The first name present decides. If "linux-x86_64-deb" exists but lacks its signature, the
      // result is an error, not a fall back to "linux-x86_64".
      if (!url || !signature) {
        return updater_fail(
            UpdaterErrorKind::ManifestInvalid,
            "the release manifest's entry \"" + name + "\" lacks its \"url\" or \"signature\" text");
      }
      return PlatformEntry{name, std::move(*url), std::move(*signature)};
    }
  }
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
  // The error kind follows the number of names asked for, so a caller can tell a single lookup
  // from one with fallbacks.
  if (names.size() == 1) {
    return updater_fail(UpdaterErrorKind::PlatformNotInManifest,
                        "the platform \"" + list + "\" was not found in the release manifest");
  }
  return updater_fail(UpdaterErrorKind::FallbackPlatformsNotInManifest,
                      "none of the platforms " + list + " was found in the release manifest");
}

// Chosen when the program is compiled, so it names the build and not the machine: an i386 build
// gives "linux-i686" even on an x86_64 processor.
std::optional<std::string> updater_target() {
#if defined(__x86_64__)
  return std::string("linux-x86_64");
#elif defined(__aarch64__)
  return std::string("linux-aarch64");
#elif defined(__arm__)
  return std::string("linux-armv7");
#elif defined(__i386__)
  return std::string("linux-i686");
#elif defined(__riscv) && __riscv_xlen == 64
  return std::string("linux-riscv64");
#else
  return std::nullopt;
#endif
}

// For "linux-x86_64" and Deb the list is "linux-x86_64-deb", then "linux-x86_64". With no kind, or
// a Windows one, only the plain name is left.
std::vector<std::string> platform_names(const std::string& target, std::optional<BundleType> kind) {
  std::vector<std::string> names;
  if (kind && (*kind == BundleType::Deb || *kind == BundleType::Rpm || *kind == BundleType::AppImage)) {
    names.push_back(target + "-" + std::string(bundle_type_name(*kind)));
  }
  names.push_back(target);
  return names;
}

}  // namespace platform
