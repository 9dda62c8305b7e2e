/*
 * Rounds float rectangles outward to whole pixels and merges them into a bounding rectangle,
 * working on plain values with no shared state.
 */
#include "qel/analysis/effect/OverlayRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::analysis::effect {
namespace {

double Saturated(double v) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return std::clamp(v, lo, hi);
}

// The negated comparisons make a NaN width or height count as empty too.
bool IsEmpty(const FloatRect& r) { return !(r.width > 0.0f) || !(r.height > 0.0f); }

}  // namespace

// With x = 1.5 and width = 2.2, left is 1, the right edge 3.7 rounds up to 4, and the width is 3.
PixelRect IntRectFromFloatRect(const FloatRect& rect) {
  const double x = rect.x, y = rect.y;
  const double left = Saturated(std::floor(x));
  const double top = Saturated(std::floor(y));
  const double right = Saturated(std::ceil(x + rect.width));
  const double bottom = Saturated(std::ceil(y + rect.height));
  // The clamp lets NaN through, and converting NaN to an integer is undefined, so it is caught
  // before the casts.
  if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(Saturated(right - left)), static_cast<std::int32_t>(Saturated(bottom - top))};
}

void UniteRect(FloatRect& sum, const FloatRect& rect) {
  if (IsEmpty(sum)) {
    sum = rect;
    return;
  }
  if (IsEmpty(rect)) return;
  // All four edges are taken before `sum` is overwritten, since its old origin and size are both
  // needed.
  const float left = std::min(sum.x, rect.x);
  const float top = std::min(sum.y, rect.y);
  const float right = std::max(sum.x + sum.width, rect.x + rect.width);
  const float bottom = std::max(sum.y + sum.height, rect.y + rect.height);
  sum = {left, top, right - left, bottom - top};
}

}  // namespace qel::analysis::effect
