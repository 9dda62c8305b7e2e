// The last stage of every render: the frame's content, the track points and
// the status banner, one after the other into the output.
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "plugin/effect/Vistrel/render/SolvedTrackPoints.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "qel/effect/SuiteScoper.h"
#include "qel/effect/WorldX.h"

namespace vistrel {

using qel::effect::ThrowIfError;

template <class P>
void RenderSolvedTrackPoints(VistrelEffect& effect, LF_World& output) {
  // The snapshot's matrices are kept at unit scale, so the downsampling is handed over only when
  // drawing.
  const qel::analysis::effect::ScalePair scale = qel::analysis::effect::GetDownsampleScale(effect.GetInData());
  const VistrelUIData snapshot(effect);
  VistrelEffect* drawing = &effect;
  qel::effect::DrawWithPennixAtOutputOrigin<P>(
      effect,
      [snapshot, drawing, scale](teskui::pennix::Pennix* drawer) {
        snapshot.Draw(*drawing, scale, {}, {}, false, drawer);
      },
      output);
}

// The order matters: the content step overwrites the output, so points and banner have to follow
// it, and the banner comes last to lie on top of both. Surfels take precedence over an input.
template <class P>
void VistrelEffect::RenderOutput(LF_World* input, LF_World& output, SurfelRenderer<P>* surfels) {
  const LF_InData* in = GetInData();
  if (surfels != nullptr) {
    // Composite only lays sprites in front of what is there, so the old pixels must be wiped first
    // or they would show between the sprites.
    ThrowIfError(in->utils->fill(in->effect_ref, nullptr, nullptr, &output));
    surfels->Composite(*this, &output);
  } else if (input != nullptr) {
    ThrowIfError(in->utils->copy(in->effect_ref, input, &output, nullptr, nullptr));
  } else {
    ThrowIfError(in->utils->fill(in->effect_ref, nullptr, nullptr, &output));
  }

  if (ShouldRenderTrackPoints()) {
    // Any choice other than the solved one draws the tracked 2D points.
    if (GetPopupParam(kShowTrackPointsParam) == kShow3DSolved) {
      RenderSolvedTrackPoints<P>(*this, output);
    } else {
      qel::analysis::effect::RenderTrackPoints<P>(*this, output);
    }
  }

  // The unclamped frame is wanted here: a time outside the footage must count as not analysed.
  // Frame 0 then serves only to ask for a status, since has_frame is tested again below.
  qel::analysis::effect::CurrentFrame current;
  GetCurrentFrame(current, false);
  const std::int32_t frame = current.has_frame ? current.frame : 0;
  const std::int32_t status = GetAnalysisStatus(frame);
  const VistrelState* state = GetVistrelState();
  qel::analysis::effect::StatusRecord message{status, {}};
  if (status == qel::analysis::kStatusLayerUnusable && state != nullptr) message.detail = state->GetStatusText();
  // The banner is left out only when all four conditions hold. The null test has to precede the
  // question to the state.
  const bool analysed =
      current.has_frame && state != nullptr && state->IsFrameAnalyzed(frame) && IsAnalyzedStatus(status);
  if (!analysed) qel::analysis::effect::DrawWarningBanner<P>(*this, message, output.origin_x, output.origin_y, output);
}

// The template bodies are visible only in this file, so each depth that the render steps use needs
// its instantiation here.
template void RenderSolvedTrackPoints<LF_Pixel8>(VistrelEffect&, LF_World&);
template void RenderSolvedTrackPoints<LF_Pixel16>(VistrelEffect&, LF_World&);
template void RenderSolvedTrackPoints<LF_PixelFloat>(VistrelEffect&, LF_World&);
template void VistrelEffect::RenderOutput<LF_Pixel8>(LF_World*, LF_World&, SurfelRenderer<LF_Pixel8>*);
template void VistrelEffect::RenderOutput<LF_Pixel16>(LF_World*, LF_World&, SurfelRenderer<LF_Pixel16>*);
template void VistrelEffect::RenderOutput<LF_PixelFloat>(LF_World*, LF_World&,
                                                         SurfelRenderer<LF_PixelFloat>*);

}  // namespace vistrel
