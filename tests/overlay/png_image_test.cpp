// The golden images' PNG codec: what it writes reads back, every row filter
// decodes, and formats it does not read are refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_image.h"

namespace vistrel::testing {
namespace {

// Fills each channel from a different mix of x and y, kept modulo 256, so a swapped channel, a
// shifted row or a wrong neighbour byte changes the result. Red at x = 7, y = 0 is 259, stored as
// 3. Alpha varies too, so it cannot be dropped unnoticed.
RgbaImage Pattern(int32_t w, int32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.At(x, y);
      p[0] = static_cast<std::uint8_t>(x * 37 + y);
      p[1] = static_cast<std::uint8_t>(y * 91 ^ x);
      p[2] = static_cast<std::uint8_t>((x + y) * 13);
      p[3] = static_cast<std::uint8_t>(255 - x * 3);
    }
  }
  return image;
}

// A PNG of `image` whose row y uses filter y mod 5, written by hand.
std::vector<std::uint8_t> EncodeWithAllFilters(const RgbaImage& image, std::uint8_t interlace = 0,
                                               std::uint8_t color_type = 6) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> raw;
  for (int32_t y = 0; y < image.height; ++y) {
    // Row 0 always gets filter 0. With the 11 rows used below, filters 1 to 4 each come up twice,
    // and each time there is a real row above.
    const int filter = y % 5;
    raw.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < stride; ++i) {
      const int cur = image.rgba[y * stride + i];
      // Predictions use the unfiltered neighbours: a is the same channel one pixel (4 bytes) to
      // the left, b the byte above, c the one above a. Neighbours outside the image count as 0.
      const int a = i >= 4 ? image.rgba[y * stride + i - 4] : 0;
      const int b = y > 0 ? image.rgba[(y - 1) * stride + i] : 0;
      const int c = i >= 4 && y > 0 ? image.rgba[(y - 1) * stride + i - 4] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      // The sum is an int, so it does not wrap: 200 and 100 predict 150, where 8-bit arithmetic
      // would give 22.
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Paeth's choice, where ties go to a, then b, then c. With a = 20, b = 5, c = 10, p is 15
        // and the distances are 5, 10 and 5, so a wins over c. A decoder with another tie order
        // would rebuild different bytes.
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The difference wraps modulo 256: 3 predicted as 5 is stored as 254, and decoding gives 254
      // + 5 = 259, again 3.
      raw.push_back(static_cast<std::uint8_t>(cur - predicted));
    }
  }
  // compress2 reads size as the room available and overwrites it with the length used, so the
  // buffer is cut afterwards to keep unused bytes out of IDAT.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  std::vector<std::uint8_t> png = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> s));
    // An index rather than a pointer, because the inserts below may reallocate png. The CRC starts
    // here, covering type and data but not the length before them.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
  };
  std::vector<std::uint8_t> header;
  for (const std::uint32_t v : {static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height)}) {
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<std::uint8_t>(v >> s));
  }
  // Eight bits per channel, then the colour type, compression 0, filter method 0 and the interlace
  // flag, 13 bytes with the two sizes. The last two parameters change only this header; the rows
  // stay plain RGBA.
  header.insert(header.end(), {8, color_type, 0, 0, interlace});
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

TEST(GoldenPng, WhatIsWrittenReadsBack) {
  const RgbaImage image = Pattern(17, 9);
  std::string error;
  const auto decoded = DecodePng(EncodePng(image), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 17);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(GoldenPng, EveryRowFilterDecodes) {
  const RgbaImage image = Pattern(23, 11);
  std::string error;
  const auto decoded = DecodePng(EncodeWithAllFilters(image), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(GoldenPng, InterlacedOtherFormatsAndDamageAreRefused) {
  const RgbaImage image = Pattern(4, 4);
  std::string error;
  EXPECT_FALSE(DecodePng(EncodeWithAllFilters(image, 1), &error));
  EXPECT_NE(error.find("interlaced"), std::string::npos);
  EXPECT_FALSE(DecodePng(EncodeWithAllFilters(image, 0, 2), &error));
  std::vector<std::uint8_t> damaged = EncodePng(image);
  // The signature and IHDR take 8 + 25 = 33 bytes, so byte 40 is the last type letter of the
  // second chunk, which the chunk's CRC covers.
  damaged[40] ^= 0xFF;
  EXPECT_FALSE(DecodePng(damaged, &error));
  // Twenty bytes end inside IHDR, just after the width.
  EXPECT_FALSE(DecodePng(std::vector<std::uint8_t>(damaged.begin(), damaged.begin() + 20), &error));
}

TEST(GoldenPng, AMismatchWritesTheActualAndDifferenceImages) {
  // Compared, not rewritten, whatever the environment asks of the goldens.
  const char* update = std::getenv("VISTREL_UPDATE_GOLDEN");
  // Copied because the pointer from getenv need not stay valid once the variable is unset.
  const std::string saved = update != nullptr ? update : "";
  unsetenv("VISTREL_UPDATE_GOLDEN");
  const std::string golden = (std::filesystem::temp_directory_path() / "overlay_png_golden.png").string();
  const RgbaImage image = Pattern(8, 8);
  ASSERT_TRUE(WritePngFile(golden, image));
  EXPECT_TRUE(CompareToGolden(image, golden, 0));
  RgbaImage changed = image;
  // The green byte goes from 196 to 199 without wrapping, a difference of exactly 3: accepted at
  // tolerance 3, refused at 2.
  changed.At(3, 5)[1] = static_cast<std::uint8_t>(changed.At(3, 5)[1] + 3);
  EXPECT_TRUE(CompareToGolden(changed, golden, 3));
  const ::testing::AssertionResult result = CompareToGolden(changed, golden, 2);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("(3, 5)"), std::string::npos) << result.message();
  std::string error;
  // The relative path shows that the difference image goes to the working directory, under the
  // golden's stem, and not beside the golden in the temporary directory.
  const auto diff = ReadPngFile("overlay_png_golden.diff.png", &error);
  ASSERT_TRUE(diff) << error;
  EXPECT_EQ(diff->At(3, 5)[1], 48);  // |3| x 16
  EXPECT_EQ(diff->At(0, 0)[1], 0);
  EXPECT_TRUE(ReadPngFile("overlay_png_golden.actual.png", &error));
  std::remove(golden.c_str());
  std::remove("overlay_png_golden.diff.png");
  std::remove("overlay_png_golden.actual.png");
  // A variable that was set but empty is put back as empty; one that was unset stays unset.
  if (update != nullptr) setenv("VISTREL_UPDATE_GOLDEN", saved.c_str(), 1);
}

}  // namespace
}  // namespace vistrel::testing
