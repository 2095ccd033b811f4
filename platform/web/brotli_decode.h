// Brotli (RFC 7932) decompression of the pages compiled into the program.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/base/result.h"

namespace platform {

/// The decompressed bytes of one complete Brotli stream; a corrupt or truncated stream, or bytes
/// after its end, are an error.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace platform
