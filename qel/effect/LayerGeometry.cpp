/*
 * Converts between panel, layer and pixel measures: the frame-to-source scale, the layer size, a
 * clamped rectangle and a pixel-aspect factor.
 */
#include "qel/effect/LayerGeometry.h"

#include <algorithm>
#include <cmath>

#include "qel/effect/SuiteScoper.h"

namespace qel::effect {
namespace {

// The inputs are 16.16 fixed point, so 0 and 0x8000 span 0.5 and give 2. A zero span gives 1
// instead of dividing by zero.
float InverseSpan(LF_Fixed a, LF_Fixed b) {
  const float span = static_cast<float>(b) / 65536.0f - static_cast<float>(a) / 65536.0f;
  return span != 0.0f ? 1.0f / span : 1.0f;
}

// Half away from zero, as the host rounds pixel sizes.
int64_t RoundHalfAway(double v) {
  if (v > 0.0) return static_cast<int64_t>(v + 0.5);
  const double shifted = v + 0.5;
  if (shifted == std::trunc(shifted)) return static_cast<int64_t>(v);
  return static_cast<int64_t>(v - 0.5);
}

}  // namespace

std::pair<float, float> GetFrameToSourceScale(const LF_EventExtra& event) {
  LF_FixedPoint origin{0, 0};
  // 0x10000 is 1.0. Mapping (0,0) and (1,1) and subtracting cancels any offset in the host's
  // transform, leaving only the scale.
  LF_FixedPoint unit{0x10000, 0x10000};
  ThrowIfError(event.callbacks.frame_to_source(event.callbacks.refcon, event.context, &origin));
  ThrowIfError(event.callbacks.frame_to_source(event.callbacks.refcon, event.context, &unit));
  return {InverseSpan(origin.x, unit.x), InverseSpan(origin.y, unit.y)};
}

void GetLayerSize(const LF_InData* in_data, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = in_data->width;
  if (height != nullptr) *height = in_data->height;
}

LF_Rect ClampRectToLayer(const LF_Rect& rect, int32_t width, int32_t height) {
  // std::clamp needs its lower bound not above its upper one, so a negative size is treated as 0.
  const int32_t w = std::max(width, 0);
  const int32_t h = std::max(height, 0);
  LF_Rect clamped{std::clamp(rect.left, 0, w), std::clamp(rect.top, 0, h), std::clamp(rect.right, 0, w),
                   std::clamp(rect.bottom, 0, h)};
  // An inverted rectangle becomes empty: left 50 and right 10 in a width of 100 give 50 and 50.
  clamped.right = std::max(clamped.right, clamped.left);
  clamped.bottom = std::max(clamped.bottom, clamped.top);
  return clamped;
}

float GetPixelAspectScale(const LF_InData* in_data) {
  const int32_t width = in_data->width;
  const LF_RationalScale ratio = in_data->pixel_aspect_ratio;
  if (width == 0 || ratio.den == 0) return 1.0f;
  const float r = static_cast<float>(ratio.num) / static_cast<float>(ratio.den);
  // Width 720 at 10/11 is about 654.5, rounded to 655, so the result is 655/720, about 0.91, not
  // the exact ratio.
  int64_t n = RoundHalfAway(static_cast<double>(static_cast<float>(width) * r));
  // Keeps the scale from becoming 0: width 1 at 1/4 rounds to 0, is raised to 1 and gives 1.
  if (n == 0) n = 1;
  return static_cast<float>(n) / static_cast<float>(width);
}

}  // namespace qel::effect
