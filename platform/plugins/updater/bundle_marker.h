// The packaging-kind marker: a text field in the program file that the package build rewrites to
// say which kind of package this copy was installed from. A program straight out of the build
// folder keeps the placeholder and has no packaging kind.
//
// The field is the 32-byte ELF section ".brovanite_kind"; it holds a NUL-terminated text. The
// package build (packaging/set-package-kind) writes one of the five 27-byte texts
// "BROVANITE_BUNDLE_MARKER:DEB", "...:RPM", "...:APP", "...:MSI", "...:NSS" into it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

enum class BundleType { Deb, Rpm, AppImage, Msi, Nsis };

inline constexpr std::string_view kBundleMarkerPrefix = "BROVANITE_BUNDLE_MARKER:";
inline constexpr std::size_t kBundleMarkerLength = 27;

/// The packaging kind this program file was marked with; nothing for an unmarked program. Read
/// from the field anew at every call.
std::optional<BundleType> bundle_type_marker();

/// The kind a marker text names: exactly 27 bytes, the prefix and one of DEB, RPM, APP, MSI, NSS.
std::optional<BundleType> bundle_type_from_marker_text(std::string_view text);

/// "deb", "rpm", "appimage", "msi", "nsis": the kind as the release's system names spell it.
std::string_view bundle_type_name(BundleType type);

}  // namespace platform
