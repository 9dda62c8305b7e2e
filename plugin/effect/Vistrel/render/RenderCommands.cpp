// The bodies of frame set-up, render, smart pre-render and smart render:
// the output's size, the input asked for and checked out (or the surfels'
// footage), the pixel depth, then the output composition.
#include <memory>
#include <new>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/LayerCheckout.h"
#include "qel/effect/InputCheckoutHelper.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::effect::ThrowIfError;

constexpr std::int32_t kInputLayer = 0;

}  // namespace

// Runs from both frame set-up and smart pre-render. The check goes through a second effect object
// built on the same in and out data but carrying the frame set-up command, so it runs under that
// command whichever step called it. It is skipped while the current frame is not analysed.
void VistrelEffect::RecheckSolveSettings() {
  if (!IsCurrentFrameAnalyzed()) return;
  VistrelEffect view(LF_Command_FRAME_SETUP, GetInData(), GetOutData(), nullptr, nullptr, nullptr);
  view.InvalidateSolveIfSettingsChanged(view.GetVistrelState());
}

// Failures thrown as integers inside the block, including those from the settings check, become
// the return code, and a failed allocation becomes the out-of-memory code. The other bodies here
// let theirs pass to the caller.
std::int32_t VistrelEffect::FrameSetupImpl() {
  try {
    const auto [width, height] = qel::analysis::effect::GetDownsampledLayerSize(GetInData());
    RecheckSolveSettings();
    LF_OutData* out = GetOutData();
    out->width = width;
    out->height = height;
    out->origin = {0, 0};
  } catch (std::int32_t code) {
    return code;
  } catch (const std::bad_alloc&) {
    return LF_Err_OUT_OF_MEMORY;
  }
  return LF_Err_NONE;
}

// A null input is allowed, because RenderOutput then clears the output; a null output is not. The
// pixel type comes from the output's own deep flag, so this path draws 8 or 16 bits and never
// surfels.
void VistrelEffect::RenderImpl(LF_LayerWorld* input, LF_LayerWorld* output) {
  if (output == nullptr) throw static_cast<std::int32_t>(LF_Err_BAD_PARAMETER);
  if (output->world_flags & LF_WorldFlag_DEEP) {
    RenderOutput<LF_Pixel16>(input, *output, nullptr);
  } else {
    RenderOutput<LF_Pixel8>(input, *output, nullptr);
  }
}

void VistrelEffect::SmartPreRenderImpl(LF_PreRenderExtra* extra) {
  LF_InData* in = GetInData();
  // The state has to exist before the analysed test and the settings check below ask about it.
  if (GetVistrelState() == nullptr) CreateAnalysisState(GetOutData()->sequence_data, false);
  qel::analysis::effect::CurrentFrame current;
  GetCurrentFrame(current, false);
  // SmartRenderAt repeats this test to choose between surfels and plain input, so the two must
  // stay alike: what is registered here is what can be checked out there.
  if (current.has_frame && IsCurrentFrameAnalyzed() && GetRenderAsSurfels()) {
    // Only source frames and rectangles are worked out in this step and no sprite is cut, so the
    // pixel type has no effect on what is requested.
    SurfelRenderer<LF_Pixel8> surfels;  // whatever the output's depth
    surfels.CheckoutSourceFrames(*this, extra);
  } else {
    // The frame is read again, now clamped, because its number serves as the checkout id even when
    // the current time has no frame of its own.
    GetCurrentFrame(current, true);
    qel::analysis::effect::CheckoutLayerAtTime(in, extra, current.frame, in->current_time, in->time_step,
                                               in->time_scale, kInputLayer, true);
  }
  const auto [width, height] = qel::analysis::effect::GetDownsampledLayerSize(in);
  RecheckSolveSettings();
  // The input request is clamped the same way, so what is lent and what is
  // produced are the same rectangle.
  extra->output->result_rect = qel::effect::ClampRectToLayer(extra->input->output_request.rect, width, height);
  extra->output->max_result_rect = {0, 0, width, height};
  extra->output->solid = 0;
}

// Both holders are declared outside the branch so that the sprites or the checked-out input live
// until RenderOutput has finished. Leaving the function, normally or by a throw, releases them.
// With surfels, input stays null and RenderOutput does not look at it.
template <class P>
void VistrelEffect::SmartRenderAt(LF_SmartRenderExtra* extra) {
  const LF_EffectRef ref = GetInData()->effect_ref;
  qel::analysis::effect::CurrentFrame current;
  GetCurrentFrame(current, true);
  const std::int32_t checkout_id = IsOneByOneLayer() ? 0 : current.frame;
  GetCurrentFrame(current, false);
  std::unique_ptr<SurfelRenderer<P>> surfels;
  std::unique_ptr<qel::effect::InputCheckoutHelper> checked_out;
  LF_World* input = nullptr;
  if (current.has_frame && IsCurrentFrameAnalyzed() && GetRenderAsSurfels()) {
    surfels = std::make_unique<SurfelRenderer<P>>();
    surfels->CutSprites(*this, extra);
  } else {
    checked_out = std::make_unique<qel::effect::InputCheckoutHelper>(extra, ref, checkout_id, &input);
  }
  LF_World* output = nullptr;
  ThrowIfError(extra->callbacks->checkout_output(ref, &output));
  // Nothing to draw into is no success; the input still goes back.
  if (output == nullptr) throw static_cast<std::int32_t>(LF_Err_BAD_PARAMETER);
  RenderOutput<P>(input, *output, surfels.get());
}

// The depth comes from the host's request, not from the output's flags as in RenderImpl, and this
// is the only way to the float pixels. For example, 32 runs the whole render with LF_PixelFloat,
// while 24 is refused as a bad parameter.
void VistrelEffect::SmartRenderImpl(LF_SmartRenderExtra* extra) {
  switch (extra->input->bitdepth) {
    case 8: return SmartRenderAt<LF_Pixel8>(extra);
    case 16: return SmartRenderAt<LF_Pixel16>(extra);
    case 32: return SmartRenderAt<LF_PixelFloat>(extra);
    default: throw static_cast<std::int32_t>(LF_Err_BAD_PARAMETER);
  }
}

}  // namespace vistrel
