// PNG images for golden-image tests: 8-bit RGBA with straight alpha, written
// with filter 0 and read back with any of the five filters, through zlib.
// Golden files live in the source tree; a mismatch leaves the actual image
// and a difference image beside the test's working directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumora/LF_Types.h"

namespace vistrel::testing {

struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;  // row by row, four bytes a pixel

  const std::uint8_t* At(std::int32_t x, std::int32_t y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  std::uint8_t* At(std::int32_t x, std::int32_t y) {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// A host world of any depth as 8-bit RGBA: 16-bit channels as
// round(v · 255 / 32768), float channels clamped to [0, 1] times 255.
RgbaImage ImageFromWorld(const LF_World& world);

std::vector<std::uint8_t> EncodePng(const RgbaImage& image);
// Non-interlaced 8-bit RGBA only; anything else, or damaged data, gives none
// and says why.
std::optional<RgbaImage> DecodePng(std::span<const std::uint8_t> bytes, std::string* error);

bool WritePngFile(const std::string& path, const RgbaImage& image);
std::optional<RgbaImage> ReadPngFile(const std::string& path, std::string* error);

// Success when the image has the golden's size and no channel differs by
// more than `tolerance`. Otherwise writes <name>.actual.png and
// <name>.diff.png (|difference| x 16, opaque) into the working directory and
// names them and the worst pixel in the failure. With VISTREL_UPDATE_GOLDEN=1
// the golden file is rewritten instead and the comparison succeeds.
::testing::AssertionResult CompareToGolden(const RgbaImage& image, const std::string& golden_path, int tolerance);
::testing::AssertionResult CompareToGolden(const LF_World& world, const std::string& golden_path, int tolerance);

}  // namespace vistrel::testing
