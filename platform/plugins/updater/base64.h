// Base64 in the standard alphabet of RFC 4648 with "=" padding, as minisign writes its keys and
// signatures and as the release manifest carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Decodes `text` strictly: only the standard alphabet, a length that is a multiple of 4, padding
/// only at the end, and no stray bits in the last character. Anything else gives nothing.
std::optional<std::string> base64_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);

}  // namespace platform
