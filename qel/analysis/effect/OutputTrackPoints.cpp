/*
 * Draws the current frame's track points into a rendered output world. RenderTrackPoints works out
 * the downsample scale and hands a callback to the drawing helper, and the callback takes a new
 * snapshot of the effect and draws that.
 */
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/OutputOverlay.h"

namespace qel::analysis::effect {

ScalePair GetDownsampleScale(const LF_InData* in_data) {
  const auto factor = [](LF_RationalScale r) {
    return r.den == 0 ? 1.0f : static_cast<float>(r.num) / static_cast<float>(r.den);
  };
  return {factor(in_data->downsample_x), factor(in_data->downsample_y)};
}

void RenderTrackPointsCallback(AnalysisEffect& effect, ScalePair scale, const std::set<std::uint32_t>& selected,
                               const std::set<std::uint32_t>& hovered, bool only_highlighted,
                               teskui::pennix::Pennix* drawer) {
  const AnalysisUIData snapshot(effect);
  snapshot.AnalysisUIData::Draw(effect, scale, selected, hovered, only_highlighted, drawer);
}

template <class P>
void RenderTrackPoints(AnalysisEffect& effect, LF_World& output) {
  const ScalePair scale = GetDownsampleScale(effect.GetInData());
  // The callback holds a plain pointer, so the effect must outlive the drawing call.
  AnalysisEffect* drawing = &effect;
  qel::effect::DrawWithPennixAtOutputOrigin<P>(
      effect,
      [drawing, scale](teskui::pennix::Pennix* drawer) {
        RenderTrackPointsCallback(*drawing, scale, {}, {}, false, drawer);
      },
      output);
}

// The template's body is in this source file, so every pixel type used elsewhere needs its own
// instantiation here.
template void RenderTrackPoints<LF_Pixel8>(AnalysisEffect&, LF_World&);
template void RenderTrackPoints<LF_Pixel16>(AnalysisEffect&, LF_World&);
template void RenderTrackPoints<LF_PixelFloat>(AnalysisEffect&, LF_World&);

}  // namespace qel::analysis::effect
