// Plain image operations behind the utility callbacks. Pixels are read as
// normalised floats, so 255 (8-bit), 32768 (16-bit) and 1.0 (float) are the
// same full value. A null world is a bad parameter; an inverted rectangle is
// empty and changes nothing. The operations work row by row (row copies
// where nothing converts, tables for depth conversions) and give, for
// channels in range, what Write(Read(...)) pixel by pixel gives: the same
// 8- and 16-bit values, floats within 1e-6.
#pragma once

#include "lumora/PF_Types.h"

namespace lumora::host::images {

enum class Depth { k8, k16, kFloat };

Depth DepthOf(const PF_EffectWorld& world);
int32_t BytesPerPixel(Depth depth);
int32_t PixelFormatOf(Depth depth);

PF_PixelFloat Read(const PF_EffectWorld& world, int32_t x, int32_t y);
void Write(PF_EffectWorld& world, int32_t x, int32_t y, const PF_PixelFloat& pixel);

uint16_t To16(uint8_t v);
uint8_t To8(uint16_t v);

// Scales the source rectangle onto the destination rectangle (nearest
// sample) and converts depth; destination pixels whose sample falls outside
// the source stay untouched. Null rectangles mean the whole world.
PF_Err Copy(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect, const PF_LRect* dst_rect);
// A null colour fills with transparent black.
PF_Err Fill(PF_EffectWorld* world, const PF_Pixel8* color, const PF_LRect* rect);
// Mode PF_Xfer_IN_FRONT composites straight-alpha source over destination
// (a transparent source pixel leaves a visible one as it is); every other
// mode is PF_Err_BAD_MODE.
PF_Err Transfer(const PF_LRect* src_rect, const PF_EffectWorld* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                PF_EffectWorld* dst);
PF_Err Premultiply(PF_EffectWorld* world, bool forward);
// Hue in 16.16 degrees, lightness and saturation in 16.16 of 1.0.
PF_Pixel8 HlsToRgb(const PF_HLSPixel& hls);

}  // namespace lumora::host::images
