#include "platform/plugins/updater/bundle_marker.h"

#include <cstring>

namespace platform {
namespace {

// Its own section, so that the package build finds it by name and nothing else in the file can be
// mistaken for it. Volatile, so that every read goes to the bytes the package build wrote rather
// than to the placeholder the compiler saw.
__attribute__((used, section(".brovanite_kind"))) const volatile char bundle_marker_field[32] =
    "BROVANITE_BUNDLE_MARKER:";

}  // namespace

std::optional<BundleType> bundle_type_from_marker_text(std::string_view text) {
  if (text.size() != kBundleMarkerLength || !text.starts_with(kBundleMarkerPrefix)) return std::nullopt;
  const std::string_view kind = text.substr(kBundleMarkerPrefix.size());
  if (kind == "DEB") return BundleType::Deb;
  if (kind == "RPM") return BundleType::Rpm;
  if (kind == "APP") return BundleType::AppImage;
  if (kind == "MSI") return BundleType::Msi;
  if (kind == "NSS") return BundleType::Nsis;
  return std::nullopt;
}

std::optional<BundleType> bundle_type_marker() {
  char text[sizeof bundle_marker_field];
  for (std::size_t i = 0; i < sizeof text; ++i) text[i] = bundle_marker_field[i];
  return bundle_type_from_marker_text(std::string_view(text, ::strnlen(text, sizeof text)));
}

std::string_view bundle_type_name(BundleType type) {
  switch (type) {
    case BundleType::Deb:
      return "deb";
    case BundleType::Rpm:
      return "rpm";
    case BundleType::AppImage:
      return "appimage";
    case BundleType::Msi:
      return "msi";
    case BundleType::Nsis:
      return "nsis";
  }
  return "";
}

}  // namespace platform
