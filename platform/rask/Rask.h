// The host's mask library: masks a world's alpha with a shape.
#pragma once

#include <cstdint>

#include "fenn/Fenn_Shape.h"
#include "lumora/LF_Types.h"

inline constexpr int kRask_NoError = 0;
inline constexpr int kRask_BadArgument = 7301;    // a null shape, parameter record or world
inline constexpr int kRask_BadWorld = 7302;       // no pixels, a bad size or stride, an unknown format
inline constexpr int kRask_ShapeFailure = 7303;   // the shape has no bounds

// The mask's parameter record, 48 bytes. The stand-in reads only the first
// value; the rest keep the host's layout.
struct Rask_MaskParams {
  LF_Fixed corner_radius;   // 16.16, pixels: rounding of the corners and width of the feather
  LF_Fixed feather;         // 16.16
  LF_Fixed expansion;       // 16.16
  int32_t reserved0;
  double opacity;
  int32_t reserved1;
  LF_Fixed scale;           // 16.16
  uint8_t reserved2[16];
};
static_assert(sizeof(Rask_MaskParams) == 48);

// Multiplies every pixel's alpha by the mask of the rounded rectangle over
// the shape's bounds (world pixel coordinates): radius q = corner_radius, the
// mask falling linearly from 1 at depth q inside the edge to 0 on it, and 0
// outside. A q of 0 or less gives a hard-edged rectangle. Colour channels are
// left as they are. `reserved` must be null.
int Rask_MaskWithWorld(const Fenn_Shape* shape, const Rask_MaskParams* params, LF_World* world,
                       void* reserved);
