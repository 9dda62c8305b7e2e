/*
 * Turns a surfel's single-precision rectangles into whole pixels and decides whether it is worth
 * drawing. Both work from the rectangles the class derives from its centre points and size.
 */
#include "plugin/effect/Vistrel/render/Surfel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qel/analysis/effect/LayerCheckout.h"

namespace vistrel {
namespace {

constexpr double kLow = std::numeric_limits<std::int32_t>::min();
constexpr double kHigh = std::numeric_limits<std::int32_t>::max();

// Converting a double outside the 32-bit range is undefined, so the value is clamped first. NaN
// would pass through the clamp and is turned into 0 before it.
std::int32_t Saturated(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, kLow, kHigh));
}

// The overlap of a rectangle with (0, 0)-(w, h) has a width and a height.
bool Overlaps(const FloatRect& r, float w, float h) {
  // Rectangles that merely touch an edge do not count: with w = 100, one starting at x = 100 gives
  // an overlap of 0 and is rejected.
  const float overlap_width = std::min(r.x + r.width, w) - std::max(r.x, 0.0f);
  const float overlap_height = std::min(r.y + r.height, h) - std::max(r.y, 0.0f);
  return overlap_width > 0.0f && overlap_height > 0.0f;
}

}  // namespace

template <class P>
PixelRect Surfel<P>::GetSourcePixelRect() const {
  const FloatRect r = GetSourceRect();
  const std::int32_t left = Saturated(std::floor(r.x));
  const std::int32_t top = Saturated(std::floor(r.y));
  const std::int32_t right = Saturated(std::ceil(r.x + r.width));
  const std::int32_t bottom = Saturated(std::ceil(r.y + r.height));
  // A left of 8.5 and a width of 4 give 8 and 13, so 5 pixels. The subtraction is done in double
  // because two saturated edges can lie further apart than 32 bits hold.
  return {left, top, Saturated(static_cast<double>(right) - left), Saturated(static_cast<double>(bottom) - top)};
}

template <class P>
bool Surfel<P>::IsVisible(qel::effect::GenericEffect& effect) const {
  const auto [w, h] = qel::analysis::effect::GetDownsampledLayerSize(effect.GetInData());
  const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  return Overlaps(GetDestinationRect(), fw, fh) && Overlaps(GetSourceRect(), fw, fh);
}

template class Surfel<LF_Pixel8>;
template class Surfel<LF_Pixel16>;
template class Surfel<LF_PixelFloat>;

}  // namespace vistrel
