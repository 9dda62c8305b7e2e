// Frames of the command's time and times of frames, in exact rationals.
#include <cmath>
#include <limits>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/FrameRanges.h"

namespace qel::analysis::effect {
namespace {

// double -> int32 is undefined outside the range: saturate instead.
std::int32_t SaturateToInt32(double value) {
  // NaN compares false with both limits and would otherwise reach the cast.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace

// The value is the duration of one frame, not frames per second: dividing a time by it gives a
// frame, multiplying a frame count by it gives a time.
RationalTime AnalysisEffect::GetFrameRate(const JobInputParameters& input) { return GetSampleDuration(input); }

// Example: time 50 at scale 25 is 2 seconds; with 1/25 second per frame the quotient is 50.
// Without a state or frames the result is default-constructed.
CurrentFrame AnalysisEffect::FrameOfCurrentTime(bool clamp) {
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr || state->GetFrameCount() == 0) return {};
  const LF_InData* in = GetInData();
  std::int32_t t = in->current_time;
  if (clamp) {
    if (t < 0) t = 0;
    if (t > in->total_time) t = in->total_time;
  }
  const RationalTime d = GetFrameRate(state->GetJobInput());
  RationalTime r(static_cast<std::int64_t>(t), static_cast<std::int64_t>(in->time_scale));
  r /= d;
  std::int32_t frame;
  // A whole quotient needs no floating point; its low 32 bits are taken. Others are floored, not
  // truncated, so that times before zero fall into the earlier frame: -1/2 gives -1.
  if (r.denominator() == 1) {
    frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.numerator() & 0xFFFFFFFF));
  } else {
    frame = SaturateToInt32(
        std::floor(static_cast<double>(r.numerator()) / static_cast<double>(r.denominator())));
  }
  return {true, frame};
}

CurrentFrame& AnalysisEffect::GetCurrentFrame(CurrentFrame& result, bool clamp) {
  result = FrameOfCurrentTime(clamp);
  return result;
}

// Example: start time 1, first analysed frame 10 and 1/25 second per frame put frame 15 at 1 +
// 5/25 = 6/5. An earlier frame throws.
RationalTime AnalysisEffect::TimeFromFrame(const AnalysisState& state, std::int64_t frame) {
  const JobInputParameters& input = state.GetJobInput();
  const RationalTime d = GetFrameRate(input);
  const std::int64_t n = frame - static_cast<std::int64_t>(state.GetFirstAnalyzedFrame());
  if (n < 0) throw boost::bad_rational("bad rational: frame before the first analysed frame");
  return input.StartTime + RationalTime(n) * d;
}

// Reads the time unclamped, so a time outside the layer is not taken for its first or last frame.
bool AnalysisEffect::HasTrackPointsAtCurrentFrame() {
  const CurrentFrame current = FrameOfCurrentTime(false);
  const std::int32_t code = GetAnalysisStatus(current.frame);
  return IsAnalyzedStatus(code) || code == 7 || code == 10 || code == 11;
}

bool AnalysisEffect::IsCurrentFrameAnalyzed() {
  const CurrentFrame current = FrameOfCurrentTime(false);
  const std::int32_t code = current.has_frame ? GetAnalysisStatus(current.frame) : 0;
  // While track points are to be rendered the answer is false, whatever the frame's status.
  if (ShouldRenderTrackPoints() || !current.has_frame) return false;
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr || !state->IsFrameAnalyzed(current.frame)) return false;
  return IsAnalyzedStatus(code);
}

}  // namespace qel::analysis::effect
