// Filled rectangles with rounded corners.
#pragma once

#include "pennix/PennixTypes.h"
#include "teskui/pennix/Pennix.h"

namespace teskui::utils {

// Corner bits of DrawRoundedFill.
inline constexpr unsigned kCornerTopLeft = 0x1;
inline constexpr unsigned kCornerTopRight = 0x2;
inline constexpr unsigned kCornerBottomRight = 0x4;
inline constexpr unsigned kCornerBottomLeft = 0x8;
inline constexpr unsigned kAllCorners = 0xF;

// Fills the rectangle with the colour; the corners named in `corners` are
// rounded with `radius` (at most half the shorter side), the others square.
void DrawRoundedFill(const pennix::Pennix& drawer, const pennix::Rect& rect, const pennix::Color& color,
                     float radius, unsigned corners);

}  // namespace teskui::utils
