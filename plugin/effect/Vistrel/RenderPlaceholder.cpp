/*
 * Passes the input picture through unchanged on both render paths. The plain path sets the output
 * size and then copies; the smart path announces the input's rectangles in the pre-render and
 * copies the pixels in the render. Null records end a call early without an error, and host errors
 * go through ThrowIfError.
 */
#include "plugin/effect/Vistrel/RenderPlaceholder.h"

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {

void CheckoutInputForPreRender(const PF_InData* in_data, PF_PreRenderExtra* extra) {
  if (extra == nullptr) return;
  PF_CheckoutResult result{};
  // The checkout id 0 given here is the one SmartRenderImpl fetches the pixels by and checks them
  // in under; the three must change together.
  qel::effect::ThrowIfError(extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &extra->input->output_request,
                                                      in_data->current_time, in_data->time_step,
                                                      in_data->time_scale, &result));
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  extra->output->solid = 0;
}

std::int32_t VistrelEffect::FrameSetupImpl() {
  GetOutData()->width = GetInData()->width;
  GetOutData()->height = GetInData()->height;
  GetOutData()->origin = {0, 0};
  return 0;
}

void VistrelEffect::RenderImpl(PF_LayerDef* input, PF_LayerDef* output) {
  if (input == nullptr || output == nullptr) return;
  qel::effect::ThrowIfError(GetInData()->utils->copy(GetInData()->effect_ref, input, output, nullptr, nullptr));
}

void VistrelEffect::SmartPreRenderImpl(PF_PreRenderExtra* extra) { CheckoutInputForPreRender(GetInData(), extra); }

void VistrelEffect::SmartRenderImpl(PF_SmartRenderExtra* extra) {
  if (extra == nullptr) return;
  const PF_InData* in = GetInData();
  PF_EffectWorld* input = nullptr;
  qel::effect::ThrowIfError(extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input));
  PF_EffectWorld* output = nullptr;
  // This error is kept instead of thrown at once, so that the input pixels already checked out are
  // checked in first.
  PF_Err error = extra->cb->checkout_output(in->effect_ref, &output);
  // A null world without an error skips the copy, and the call then ends normally.
  if (error == 0 && input != nullptr && output != nullptr) {
    error = in->utils->copy(in->effect_ref, input, output, nullptr, nullptr);
  }
  if (input != nullptr) extra->cb->checkin_layer_pixels(in->effect_ref, 0);
  qel::effect::ThrowIfError(error);
}

}  // namespace vistrel
