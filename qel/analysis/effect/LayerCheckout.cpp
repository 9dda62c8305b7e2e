/*
 * Asks the host for layer images during pre-render. The two layer functions choose a rectangle and
 * a time, shift the time, and share CheckOut, which drops the host's answer. The effect's own
 * input bypasses that path because its answer has to fill the pre-render output. Host errors
 * surface as exceptions from ThrowIfError.
 */
#include "qel/analysis/effect/LayerCheckout.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMillisecondFactor = 1000;

bool FitsInt32(std::int64_t v) { return v >= kInt32Min && v <= kInt32Max; }

LF_RenderRequest LayerRequest(const LF_RenderRequest& host_request, const LF_Rect& rect) {
  // Starting from a copy keeps the host's value in any field not set below.
  LF_RenderRequest request = host_request;
  request.rect = rect;
  request.field = 0;
  request.channel_mask = 0xF;
  request.preserve_rgb_of_zero_alpha = 1;
  return request;
}

void CheckOut(const LF_InData* in, LF_PreRenderExtra* extra, std::int32_t index, std::int32_t checkout_id,
              const LF_RenderRequest& request, CheckoutTime time) {
  LF_CheckoutResult result{};
  qel::effect::ThrowIfError(extra->callbacks->checkout_layer(in->effect_ref, index, checkout_id, &request, time.time,
                                                      time.step, time.scale, &result));
}

}  // namespace

std::pair<std::int32_t, std::int32_t> GetDownsampledLayerSize(const LF_InData* in_data) {
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in_data, &width, &height);
  const auto factor = [](LF_RationalScale r) {
    // A zero denominator counts as full resolution rather than dividing by zero.
    return r.den == 0 ? 1.0f : static_cast<float>(r.num) / static_cast<float>(r.den);
  };
  // Rounding up keeps a partly covered last pixel: a width of 101 at 1/2 gives 51.
  return {static_cast<std::int32_t>(std::ceil(static_cast<float>(width) * factor(in_data->downsample_x))),
          static_cast<std::int32_t>(std::ceil(static_cast<float>(height) * factor(in_data->downsample_y)))};
}

CheckoutTime ShiftCheckoutTime(CheckoutTime t) {
  const std::int64_t time = t.time, step = t.step, scale = t.scale;
  if (scale > kMillisecondFactor) {
    // A scale of 30000 moves the time 30 units later.
    const std::int64_t later = time + std::llround(static_cast<double>(scale) / kMillisecondFactor);
    if (!FitsInt32(later)) return t;
    return {static_cast<std::int32_t>(later), t.step, t.scale};
  }
  // Counting down finds the finest time unit that fits. Time 3000000, step 1 and scale 30 stop at
  // k = 715, giving 2145000001, 715 and 21450; k = 716 would pass the 32-bit limit. The products
  // are taken in 64 bits and cannot overflow there.
  for (std::int64_t k = kMillisecondFactor; k >= 2; --k) {
    if (FitsInt32(time * k + 1) && FitsInt32(step * k) && FitsInt32(scale * k)) {
      return {static_cast<std::int32_t>(time * k + 1), static_cast<std::int32_t>(step * k),
              static_cast<std::uint32_t>(scale * k)};
    }
  }
  return t;
}

void CheckoutLayerAtTime(const LF_InData* in_data, LF_PreRenderExtra* extra, std::int32_t checkout_id,
                         std::int32_t time, std::int32_t step, std::uint32_t scale, std::int32_t index, bool clip) {
  const auto [width, height] = GetDownsampledLayerSize(in_data);
  LF_Rect rect{0, 0, width, height};
  if (clip) rect = qel::effect::ClampRectToLayer(extra->input->output_request.rect, width, height);
  CheckOut(in_data, extra, index, checkout_id, LayerRequest(extra->input->output_request, rect),
           ShiftCheckoutTime({time, step, scale}));
}

void CheckoutLayerAtFrame(const LF_InData* in_data, LF_PreRenderExtra* extra, std::int64_t duration,
                          std::uint32_t scale, const LF_Rect& rect, std::int64_t frame, std::int32_t checkout_id,
                          std::int32_t index) {
  std::int64_t time = 0;
  // The 64-bit overflow check comes first, since the range check means nothing on a wrapped
  // product. The duration is checked too because it becomes the 32-bit step. Frame 100000 at
  // duration 30000 gives 3000000000 and throws.
  if (__builtin_mul_overflow(frame, duration, &time) || !FitsInt32(time) || !FitsInt32(duration)) {
    throw std::overflow_error("layer check-out time does not fit 32 bits");
  }
  CheckOut(in_data, extra, index, checkout_id, LayerRequest(extra->input->output_request, rect),
           ShiftCheckoutTime({static_cast<std::int32_t>(time), static_cast<std::int32_t>(duration), scale}));
}

void CheckoutInputForPreRender(AnalysisEffect& effect, LF_PreRenderExtra* extra) {
  const LF_InData* in = effect.GetInData();
  LF_CheckoutResult result{};
  // The output is written only after this succeeds, so a host error leaves it as it was.
  qel::effect::ThrowIfError(extra->callbacks->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request,
                                                      in->current_time, in->time_step, in->time_scale, &result));
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  // Any non-zero flag is stored as 1.
  extra->output->solid = static_cast<std::uint8_t>(result.solid != 0);
}

}  // namespace qel::analysis::effect
