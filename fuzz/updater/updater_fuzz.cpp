// Arbitrary bytes as what an update endpoint and the configuration hand the updater: a release
// manifest, minisign public-key and signature files, base64 texts, and a whole signature check
// (public key, signature and package split at NUL bytes).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/plugins/updater/base64.h"
#include "platform/plugins/updater/manifest.h"
#include "platform/plugins/updater/minisign.h"
#include "platform/plugins/updater/release.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto manifest = platform::parse_release_manifest(text)) {
    (void)platform::select_platform(*manifest,
                                    platform::platform_names("linux-x86_64", platform::BundleType::Deb));
    (void)platform::select_platform(*manifest, {"linux-x86_64"});
  }
  (void)platform::minisign_parse_public_key(text);
  (void)platform::minisign_parse_signature(text);
  (void)platform::trusted_comment_version(text);
  (void)platform::parse_content_length(text);
  if (auto decoded = platform::base64_decode(text)) {
    (void)platform::minisign_parse_signature(*decoded);
    (void)platform::minisign_parse_public_key(*decoded);
  }

  const std::size_t a = text.find('\0');
  if (a != std::string_view::npos) {
    const std::string_view key = text.substr(0, a);
    std::string_view rest = text.substr(a + 1);
    const std::size_t b = rest.find('\0');
    const std::string_view signature = rest.substr(0, b);
    const std::string_view package = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
    (void)platform::verify_package_signature(
        key, signature, "1.0.0", true,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  }
  return 0;
}
