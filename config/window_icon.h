// The window icon: the built-in icon image that best fits the system's large-icon size, decoded to
// RGBA and scaled to exactly that size where no image fits exactly. Made once at start; a failure
// leaves the windows without the program's icon and start-up goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/icon_images.h"
#include "platform/app/context.h"
#include "platform/base/result.h"

namespace brovanite {

/// The size the window icon is made at: the system's large-icon size, or 32 when it reports none
/// (a value below 1).
std::uint32_t window_icon_size(int large_icon_size);

/// The image of exactly `size` pixels; else the smallest larger one (scaled down); else the
/// largest (scaled up). Null when `images` is empty.
const IconImage* best_icon_image(std::span<const IconImage> images, std::uint32_t size);

/// Decodes a PNG image of any colour type to 8-bit RGBA (an image without alpha comes out opaque).
platform::Result<platform::RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

/// Scales with premultiplied alpha: an area average when shrinking, bilinear when growing.
platform::RgbaImage scale_rgba(const platform::RgbaImage& image, std::uint32_t width, std::uint32_t height);

/// The window icon from `images` for the system's large-icon size; nothing on any failure.
std::optional<platform::RgbaImage> make_window_icon(std::span<const IconImage> images, int large_icon_size);

}  // namespace brovanite
