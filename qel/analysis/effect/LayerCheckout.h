// Layer images asked for during smart pre-render: the downsampled layer
// size and three forms of the host's layer check-out.
#pragma once

#include <cstdint>
#include <utility>

#include "lumora/LF_Records.h"

namespace qel::analysis::effect {

class AnalysisEffect;

// ceil(layer width · downsample x) and ceil(layer height · downsample y),
// in float.
std::pair<std::int32_t, std::int32_t> GetDownsampledLayerSize(const LF_InData* in_data);

// A check-out time triple: time, time step and time scale.
struct CheckoutTime {
  std::int32_t time = 0;
  std::int32_t step = 0;
  std::uint32_t scale = 0;
  friend bool operator==(const CheckoutTime&, const CheckoutTime&) = default;
};

// About a millisecond later than `time`, so the host hands out the frame
// that starts there: with a scale above 1000, time + round(scale / 1000);
// otherwise time, step and scale times the largest k in [2, 1000] for which
// time · k + 1, step · k and scale · k fit 32 bits, and one unit later. A
// time with no room is returned unshifted, never wrapped.
CheckoutTime ShiftCheckoutTime(CheckoutTime time);

// Checks layer parameter `index` out under `checkout_id` at (time, step,
// scale), shifted as above, for the whole downsampled layer or, with
// `clip`, for the host's output request clamped to it. The host's answer is
// not kept; a non-zero result is thrown.
void CheckoutLayerAtTime(const LF_InData* in_data, LF_PreRenderExtra* extra, std::int32_t checkout_id,
                         std::int32_t time, std::int32_t step, std::uint32_t scale, std::int32_t index, bool clip);

// The same for `rect` at frame · duration, the step being the duration.
// Throws std::overflow_error when frame · duration does not fit 32 bits.
void CheckoutLayerAtFrame(const LF_InData* in_data, LF_PreRenderExtra* extra, std::int64_t duration,
                          std::uint32_t scale, const LF_Rect& rect, std::int64_t frame, std::int32_t checkout_id,
                          std::int32_t index);

// The effect's input for the host's own request at the current time,
// unshifted; its result and largest rectangles and solid flag become the
// pre-render's answer.
void CheckoutInputForPreRender(AnalysisEffect& effect, LF_PreRenderExtra* extra);

}  // namespace qel::analysis::effect
