// Rectangles of the overlay: float rectangles in panel or drawer pixels and
// their outward rounding to whole pixels.
#pragma once

#include <cstdint>

#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

// x, y, width, height.
using FloatRect = teskui::pennix::Rect;

struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// left = floor(x), top = floor(y), width = ceil(x + width) - left, height =
// ceil(y + height) - top, each worked out in double and saturated to int32,
// so far-off projected positions give a huge rectangle, never a wrapped one.
// A NaN anywhere gives the empty rectangle.
PixelRect IntRectFromFloatRect(const FloatRect& rect);

// The smallest rectangle holding both; an empty one (width or height not
// positive) is ignored, and while `sum` is empty it becomes `rect`.
void UniteRect(FloatRect& sum, const FloatRect& rect);

}  // namespace qel::analysis::effect
