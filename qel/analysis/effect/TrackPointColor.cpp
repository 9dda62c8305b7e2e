/*
 * Turns a track id into a fill and an outline colour without keeping any state. The id is
 * scrambled to a number, the number picks a hue, and the host's callback converts that hue to RGB,
 * from which the outline is derived.
 */
#include "qel/analysis/effect/TrackPointColor.h"

#include <algorithm>
#include <cmath>

namespace qel::analysis::effect {
namespace {

constexpr double kHighlightedHue = 60.0;
constexpr std::int32_t kLightness = 0x999A;   // 0.6 in 16.16
constexpr std::int32_t kSaturation = 0x10000;  // 1.0

}  // namespace

std::uint32_t TrackPointRandom(std::uint32_t id) {
  // Unsigned arithmetic wraps by definition, so large ids are fine.
  const std::uint32_t seed = id * 9301u;
  return ((seed * 214013u + 2531011u) >> 16) & 0x7FFFu;
}

double TrackPointHue(std::uint32_t id, bool highlighted) {
  if (highlighted) return kHighlightedHue;
  // Id 1 gives the random value 30411, remainder 3, and 3 / 12 * 997 = 249.25, which is returned
  // as 309.25.
  const double h0 = std::fmod(static_cast<double>(TrackPointRandom(id) % 12) / 12.0 * 997.0, 300.0);
  // Hues from 30 up are moved past the highlight's yellow.
  return h0 > 30.0 ? h0 + 60.0 : h0;
}

TrackPointColors TrackPointColor(const LF_InData* in_data, std::uint32_t id, bool highlighted) {
  const LF_PixelHLS hls{static_cast<std::int32_t>(std::lround(TrackPointHue(id, highlighted) * 65536.0)), kLightness,
                        kSaturation};
  // This initial value is what gets used when the callback cannot be reached.
  LF_Pixel8 rgb{255, 0, 0, 0};
  if (in_data != nullptr && in_data->utils != nullptr && in_data->utils->hls_to_rgb != nullptr) {
    in_data->utils->hls_to_rgb(in_data->effect_ref, &hls, &rgb);
  }
  TrackPointColors colors;
  colors.fill = {rgb.red / 255.0f, rgb.green / 255.0f, rgb.blue / 255.0f, 1.0f};
  // A component of 0.2 becomes 0.6 when highlighted and 0.12 otherwise.
  const auto outline = [highlighted](float c) { return highlighted ? c + (1.0f - c) * 0.5f : std::min(c * 0.6f, 1.0f); };
  colors.outline = {outline(colors.fill.red), outline(colors.fill.green), outline(colors.fill.blue), 0.65f};
  return colors;
}

}  // namespace qel::analysis::effect
