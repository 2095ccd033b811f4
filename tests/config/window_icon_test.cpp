/*
 * Checks how the window icon is made from the embedded PNG images: an image is chosen for the size
 * the system reports, decoded to RGBA and, where the sizes differ, scaled. Expected pixels come
 * from decoding the same embedded image directly or from tiny pictures built in the test, so no
 * reference files are needed. Choosing, decoding and scaling are also tested apart from each
 * other, which tells a maintainer which step broke.
 */
#include "config/window_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include "config/icon_images.h"

namespace brovanite {
namespace {

using platform::RgbaImage;

// A missing or undecodable image is recorded as a failure but gives an empty image, so the caller
// goes on and compares against 0 by 0 instead of stopping.
RgbaImage decoded(std::uint32_t size) {
  for (const auto& image : embedded_icon_images()) {
    if (image.size == size) {
      auto out = decode_png_rgba(image.png);
      if (!out) ADD_FAILURE() << out.error().message;
      return out.value_or(RgbaImage{});
    }
  }
  ADD_FAILURE() << "no " << size << " px image";
  return {};
}

std::vector<std::uint8_t> encode_png(std::uint32_t w, std::uint32_t h, std::uint32_t format,
                                     const std::vector<std::uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only works out the needed size, and the second call then writes into a
  // vector of that size. The row stride 0 means tightly packed rows, 6 bytes for a row of two RGB
  // pixels.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(WindowIcon, TheSixImagesAreEmbedded) {
  std::vector<std::uint32_t> sizes;
  for (const auto& image : embedded_icon_images()) {
    sizes.push_back(image.size);
    RgbaImage rgba = decoded(image.size);
    EXPECT_EQ(rgba.width, image.size);
    EXPECT_EQ(rgba.height, image.size);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 256}));
}

TEST(WindowIcon, BestFitForTheLargeIconSize) {
  struct Case {
    int system;
    std::uint32_t image;
  };
  // The sizes cover each kind of choice: no usable size (0, -1) falls back to 32, 17 goes up to 24
  // rather than down to 16, and 300, above every image, takes the largest.
  for (auto c : {Case{0, 32}, Case{-1, 32}, Case{16, 16}, Case{17, 24}, Case{32, 32}, Case{40, 48},
                 Case{48, 48}, Case{65, 256}, Case{300, 256}}) {
    const IconImage* best = best_icon_image(embedded_icon_images(), window_icon_size(c.system));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->size, c.image) << "system size " << c.system;
  }
  EXPECT_EQ(best_icon_image({}, 32), nullptr);
}

TEST(WindowIcon, ExactSizesAreTheImagesThemselves) {
  auto none = make_window_icon(embedded_icon_images(), 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->rgba, decoded(32).rgba) << "a system that reports no size gets the 32 px image";
  auto exact = make_window_icon(embedded_icon_images(), 48);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->width, 48u);
  EXPECT_EQ(exact->rgba, decoded(48).rgba);
}

TEST(WindowIcon, OtherSizesAreScaled) {
  auto icon = make_window_icon(embedded_icon_images(), 40);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 40u);
  EXPECT_EQ(icon->height, 40u);
  // This one is fatal because the next checks index into the buffer.
  ASSERT_EQ(icon->rgba.size(), 40u * 40u * 4u);
  EXPECT_EQ(icon->rgba[3], 0) << "the rounded corner stays transparent";
  // The index is row 20, column 3, alpha byte: (20 * 40 + 3) * 4 + 3 = 3215.
  EXPECT_EQ(icon->rgba[(20 * 40 + 3) * 4 + 3], 255) << "the square's edge stays opaque";
  auto large = make_window_icon(embedded_icon_images(), 300);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 300u);
}

TEST(WindowIcon, AnyFailureLeavesNoIcon) {
  const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const IconImage damaged[] = {{32, junk}};
  EXPECT_FALSE(make_window_icon(damaged, 0));
  EXPECT_FALSE(make_window_icon({}, 0));
  // Index 2 is the 32 px image in the order the first test fixes. Half of it still begins as a
  // valid PNG, so decoding has to fail later than it does on the junk bytes.
  auto png = embedded_icon_images()[2].png;
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const IconImage truncated[] = {{32, cut}};
  EXPECT_FALSE(make_window_icon(truncated, 0));
}

TEST(DecodePng, ImagesWithoutAlphaComeOutOpaque) {
  auto png = encode_png(2, 1, PNG_FORMAT_RGB, {10, 20, 30, 40, 50, 60});
  auto image = decode_png_rgba(png);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(ScaleRgba, TransparentPixelsLendNoColour) {
  // Colours are weighted by alpha: the green pixel has weight 0, so red stays 255, while alpha
  // averages to 127.5 and rounds to 128. A plain average would mix green into the result.
  RgbaImage two{2, 1, {255, 0, 0, 255, 0, 255, 0, 0}};
  RgbaImage one = scale_rgba(two, 1, 1);
  EXPECT_EQ(one.rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(ScaleRgba, AUniformImageStaysUniform) {
  RgbaImage flat{3, 3, {}};
  for (int i = 0; i < 9; ++i) flat.rgba.insert(flat.rgba.end(), {40, 80, 120, 200});
  // Sizes 1 and 2 shrink the 3 by 3 image, 5 and 7 enlarge it. Weighting by alpha 200 and dividing
  // it out again must not shift any channel by rounding.
  for (std::uint32_t size : {1u, 2u, 5u, 7u}) {
    RgbaImage scaled = scale_rgba(flat, size, size);
    ASSERT_EQ(scaled.rgba.size(), size * size * 4u);
    for (std::size_t p = 0; p < scaled.rgba.size(); p += 4) {
      EXPECT_EQ(std::vector<std::uint8_t>(scaled.rgba.begin() + p, scaled.rgba.begin() + p + 4),
                (std::vector<std::uint8_t>{40, 80, 120, 200}))
          << size;
    }
  }
}

}  // namespace
}  // namespace brovanite
