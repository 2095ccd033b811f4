// The application icon's images compiled into the program (16, 24, 32, 48, 64 and 256 pixels,
// square PNG images with 8-bit RGBA samples). The definition is generated at build time from
// icons/png/.
#pragma once

#include <cstdint>
#include <span>

namespace brovanite {

struct IconImage {
  std::uint32_t size = 0;  // width and height in pixels
  std::span<const std::uint8_t> png;
};

/// The images, smallest first.
std::span<const IconImage> embedded_icon_images();

}  // namespace brovanite
