/*
 * Turns one of the built-in PNG images into a square RGBA icon of the requested size.
 * make_window_icon settles the size, picks a source image, decodes it with libpng and rescales it.
 * Rescaling handles each axis separately: axis_taps works out which input samples feed an output
 * sample, and scale_rgba applies those weights along rows, then along columns.
 */
#include "config/window_icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brovanite {
namespace {

using platform::RgbaImage;

/// Larger images are not icons; refusing them keeps a damaged header from asking for gigabytes.
constexpr std::uint32_t kMaxSide = 4096;

/// One output sample along an axis: the input samples it takes and their weights.
struct Tap {
  std::uint32_t first = 0;
  // Weights for consecutive input samples starting at `first`. They add up to 1, apart from
  // rounding, so scaling keeps the overall brightness.
  std::vector<float> weights;
};

std::vector<Tap> axis_taps(std::uint32_t from, std::uint32_t to) {
  std::vector<Tap> taps(to);
  const double ratio = static_cast<double>(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    Tap& tap = taps[i];
    if (to <= from) {
      // Area average: each input sample weighs by how much of it the output sample covers.
      double lo = i * ratio, hi = (i + 1) * ratio;
      auto first = static_cast<std::uint32_t>(std::floor(lo));
      // The last sample is the one that `hi` still reaches into; min keeps rounding from stepping
      // past the end. Going from 3 samples to 2, the ratio is 1.5 and output 0 spans 0 to 1.5, so
      // it takes samples 0 and 1 with weights 2/3 and 1/3.
      auto last = std::min(from - 1, static_cast<std::uint32_t>(std::ceil(hi) - 1));
      tap.first = first;
      for (std::uint32_t k = first; k <= last; ++k) {
        double cover = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
        tap.weights.push_back(static_cast<float>(cover / ratio));
      }
    } else {
      // Enlarging interpolates linearly between pixel centres. Going from 2 samples to 4, output 1
      // has its centre at 0.25 and mixes samples 0 and 1 by 0.75 and 0.25. Output 0 has its centre
      // at -0.25, where both neighbours clamp to sample 0, which then gets the full weight.
      double centre = (i + 0.5) * ratio - 0.5;
      double base = std::floor(centre);
      double t = centre - base;
      auto clamp = [from](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, from - 1.0)); };
      std::uint32_t a = clamp(base), b = clamp(base + 1);
      tap.first = a;
      tap.weights = {static_cast<float>(1 - t)};
      if (b != a)
        tap.weights.push_back(static_cast<float>(t));
      else
        tap.weights[0] = 1;
    }
  }
  return taps;
}

}  // namespace

std::uint32_t window_icon_size(int large_icon_size) {
  return large_icon_size < 1 ? 32u : static_cast<std::uint32_t>(large_icon_size);
}

// An exact match wins, then the smallest larger image, since shrinking keeps more detail than
// enlarging, then the largest one. With sides of 16, 24, 32, 48, 64 and 256, a request for 40
// gives 48 and one for 300 gives 256. An empty span gives null.
const IconImage* best_icon_image(std::span<const IconImage> images, std::uint32_t size) {
  const IconImage* larger = nullptr;
  const IconImage* largest = nullptr;
  for (const auto& image : images) {
    if (image.size == size) return &image;
    if (image.size > size && (!larger || image.size < larger->size)) larger = &image;
    if (!largest || image.size > largest->size) largest = &image;
  }
  return larger ? larger : largest;
}

platform::Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    std::string why = image.message;
    png_image_free(&image);
    return platform::fail("unreadable PNG image: " + why);
  }
  // This must come before the pixel buffer is allocated; at 4 bytes per pixel the limit caps it at
  // 64 MiB.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return platform::fail("PNG image of " + std::to_string(image.width) + " x " +
                          std::to_string(image.height) + " pixels is not an icon");
  }
  // PNG_IMAGE_SIZE depends on the format, so it is set first.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return platform::fail("damaged PNG image: " + why);
  }
  return out;
}

RgbaImage scale_rgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == width && image.height == height) return image;
  const std::uint32_t sw = image.width, sh = image.height;
  // Premultiplied floats, so that transparent pixels lend no colour to their neighbours.
  std::vector<float> src(static_cast<std::size_t>(sw) * sh * 4);
  for (std::size_t p = 0; p < static_cast<std::size_t>(sw) * sh; ++p) {
    float a = image.rgba[p * 4 + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) src[p * 4 + c] = image.rgba[p * 4 + c] * a;
    src[p * 4 + 3] = a;
  }
  auto xs = axis_taps(sw, width);
  auto ys = axis_taps(sh, height);
  // Holds the result of the first pass: already the output width, still the source height.
  std::vector<float> rows(static_cast<std::size_t>(width) * sh * 4, 0.0f);
  for (std::uint32_t y = 0; y < sh; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Tap& tap = xs[x];
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* s = &src[(static_cast<std::size_t>(y) * sw + tap.first + k) * 4];
        float* d = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
        for (int c = 0; c < 4; ++c) d[c] += s[c] * tap.weights[k];
      }
    }
  }
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const Tap& tap = ys[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* s = &rows[((tap.first + k) * static_cast<std::size_t>(width) + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += s[c] * tap.weights[k];
      }
      std::uint8_t* d = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      float a = std::clamp(acc[3], 0.0f, 1.0f);
      // Undoes the premultiplication, with black for fully transparent pixels to avoid dividing by
      // zero. Opaque red averaged with a transparent pixel has 127.5 at alpha 0.5, which comes
      // back as 255.
      for (int c = 0; c < 3; ++c) {
        float v = a > 0 ? acc[c] / a : 0.0f;
        d[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
      }
      d[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
    }
  }
  return out;
}

std::optional<RgbaImage> make_window_icon(std::span<const IconImage> images, int large_icon_size) {
  const std::uint32_t size = window_icon_size(large_icon_size);
  const IconImage* best = best_icon_image(images, size);
  if (!best) return std::nullopt;
  auto decoded = decode_png_rgba(best->png);
  if (!decoded) return std::nullopt;
  return scale_rgba(*decoded, size, size);
}

}  // namespace brovanite
