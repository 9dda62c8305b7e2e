// Plain image operations behind the utility callbacks. Pixels are read as
// normalised floats, so 255 (8-bit), 32768 (16-bit) and 1.0 (float) are the
// same full value. A null world is a bad parameter; an inverted rectangle is
// empty and changes nothing. The operations work row by row (row copies
// where nothing converts, tables for depth conversions) and give, for
// channels in range, what Write(Read(...)) pixel by pixel gives: the same
// 8- and 16-bit values, floats within 1e-6.
#pragma once

#include <cstddef>
#include <optional>

#include "lumora/LF_Types.h"

namespace lumora::host::images {

enum class Depth { k8, k16, kFloat };

Depth DepthOf(const LF_World& world);
int32_t BytesPerPixel(Depth depth);
int32_t PixelFormatOf(Depth depth);

// The bytes of a world's row and of all its pixels (with the host's 16
// bytes of slack after the last row), counted in 64 bits. Nullopt for a
// negative size, or when a row does not fit a world's 32-bit row bytes.
struct WorldBytes {
  int32_t row = 0;
  size_t total = 0;
};
std::optional<WorldBytes> BytesOfWorld(int64_t width, int64_t height, Depth depth);

// A length of `size` pixels rendered at 1/`downsample` (below 1 counts as
// 1), rounded up, counted in 64 bits so no size near the limit wraps.
int32_t DownsampledLength(int32_t size, int32_t downsample);

LF_PixelFloat Read(const LF_World& world, int32_t x, int32_t y);
void Write(LF_World& world, int32_t x, int32_t y, const LF_PixelFloat& pixel);

uint16_t To16(uint8_t v);
uint8_t To8(uint16_t v);

// Scales the source rectangle onto the destination rectangle (nearest
// sample) and converts depth; destination pixels whose sample falls outside
// the source stay untouched. Null rectangles mean the whole world.
LF_Err Copy(const LF_World* src, LF_World* dst, const LF_Rect* src_rect, const LF_Rect* dst_rect);
// A null colour fills with transparent black.
LF_Err Fill(LF_World* world, const LF_Pixel8* color, const LF_Rect* rect);
// Mode LF_Transfer_IN_FRONT composites straight-alpha source over destination
// (a transparent source pixel leaves a visible one as it is); every other
// mode is LF_Err_BAD_MODE.
LF_Err Transfer(const LF_Rect* src_rect, const LF_World* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                LF_World* dst);
LF_Err Premultiply(LF_World* world, bool forward);
// Hue in 16.16 degrees, lightness and saturation in 16.16 of 1.0.
LF_Pixel8 HlsToRgb(const LF_PixelHLS& hls);

}  // namespace lumora::host::images
