#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/OutputOverlay.h"

namespace qel::analysis::effect {

ScalePair GetDownsampleScale(const PF_InData* in_data) {
  const auto factor = [](PF_RationalScale r) {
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
void RenderTrackPoints(AnalysisEffect& effect, PF_EffectWorld& output) {
  const ScalePair scale = GetDownsampleScale(effect.GetInData());
  AnalysisEffect* drawing = &effect;
  qel::effect::DrawWithPennixAtOutputOrigin<P>(
      effect,
      [drawing, scale](teskui::pennix::Pennix* drawer) {
        RenderTrackPointsCallback(*drawing, scale, {}, {}, false, drawer);
      },
      output);
}

template void RenderTrackPoints<PF_Pixel8>(AnalysisEffect&, PF_EffectWorld&);
template void RenderTrackPoints<PF_Pixel16>(AnalysisEffect&, PF_EffectWorld&);
template void RenderTrackPoints<PF_PixelFloat>(AnalysisEffect&, PF_EffectWorld&);

}  // namespace qel::analysis::effect
