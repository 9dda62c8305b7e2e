// Frame status codes, their messages and colours, and the small queries the
// framework, the overlay and the render path ask.
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "teskcore/config/Localizer.h"

namespace vistrel {

qel::analysis::AnalysisState* VistrelEffect::GetAnalysisState() { return GetVistrelState(); }

// The sequence handle is locked just long enough to read the live state's address from it; the
// lock ends on return, so callers use the pointer without it. Null means no sequence data or a
// lock that gave no data, and callers must test for it.
VistrelState* VistrelEffect::GetVistrelState() {
  const LF_Handle handle = GetOutData()->sequence_data;
  if (handle == nullptr) return nullptr;
  const qel::analysis::effect::ScopedHandleLock lock(GetInData(), handle);
  if (lock.Data() == nullptr) return nullptr;
  return reinterpret_cast<VistrelState*>(LiveStateAddress(*static_cast<const EffectSequenceData*>(lock.Data())));
}

// Without a state the frame reads as not analyzed, so callers need no separate null check.
std::int32_t VistrelEffect::GetAnalysisStatus(std::int32_t frame) {
  VistrelState* state = GetVistrelState();
  return state != nullptr ? state->GetFrameStatus(*this, frame) : qel::analysis::kStatusNotAnalyzed;
}

// Words the camera solve itself and leaves other codes to the framework. A solve that follows an
// analysis is shown as step 2 of 2; a solve run alone or after deleted points gets the plain text.
teskcore::utility::UTF16String VistrelEffect::GetStatusMessage(qel::analysis::effect::StatusRecord record) {
  switch (record.code) {
    case kStatusNoCameraForFrame:
      return teskcore::config::Localizer::Get(
          "$$$/Plugin/VistrelEffect/NoCameraTransformForThisFrameError=Unable to solve camera for this frame");
    case qel::analysis::kStatusSolvingAfterAnalysis:
      return teskcore::config::Localizer::Get(
          "$$$/Plugin/VistrelEffect/MotionAnalysisInProgress=Solving Camera (step 2 of 2)");
    case qel::analysis::kStatusSolving:
    case qel::analysis::kStatusResolvingDeletedPoints:
      return teskcore::config::Localizer::Get(
          "$$$/Plugin/VistrelEffect/MotionAnalysisInProgressSubsequent=Solving Camera");
    default:
      return AnalysisEffect::GetStatusMessage(std::move(record));
  }
}

// A frame without a camera borrows the colours of a failed solve, although IsErrorStatus does not
// count it as an error.
void VistrelEffect::GetStatusColors(std::int32_t code, qel::analysis::effect::RGBAColor* first,
                                    qel::analysis::effect::RGBAColor* second) {
  AnalysisEffect::GetStatusColors(code == kStatusNoCameraForFrame ? kStatusSolveFailed : code, first, second);
}

bool VistrelEffect::IsErrorStatus(std::int32_t code) {
  return code == kStatusAnalysisFailed || code == kStatusSolveFailed || code == qel::analysis::kStatusLayerUnusable;
}

// A frame that is not covered still counts as analyzed, so the context menu keeps its create items
// available there.
bool VistrelEffect::IsAnalyzedStatus(std::int32_t code) {
  return code == qel::analysis::kStatusNotCovered || code == qel::analysis::kStatusAnalyzed;
}

// A frame whose camera is missing still counts as having track points; otherwise Draw would return
// early on it.
bool VistrelEffect::HasTrackPointsAtCurrentFrame() {
  if (AnalysisEffect::HasTrackPointsAtCurrentFrame()) return true;
  qel::analysis::effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  return GetAnalysisStatus(frame.frame) == kStatusNoCameraForFrame;
}

// The solve result matters just for the 3D solved view. On a frame with kStatusNoCameraForFrame
// the test above passes, so this returns false in that view and true in the others.
bool VistrelEffect::ShouldRenderTrackPoints() {
  if (!GetBoolParam(kRenderTrackPointsParam) || !HasTrackPointsAtCurrentFrame()) return false;
  if (GetPopupParam(kShowTrackPointsParam) != kShow3DSolved) return true;
  qel::analysis::effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  const std::int32_t code = GetAnalysisStatus(frame.frame);
  return code != kStatusSolveFailed && code != kStatusNoCameraForFrame;
}

bool VistrelEffect::IsAnalysisBusy() {
  if (AnalysisEffect::IsAnalysisBusy()) return true;
  VistrelState* state = GetVistrelState();
  if (state == nullptr) return false;
  // A pending solve keeps the effect busy before any solver runs, but not when there are no frames
  // to solve.
  if (state->GetFrameCount() != 0 && state->IsSolvePending()) return true;
  return state->GetSolver() && state->GetSolveStatus() == kSolverRunning;
}

bool VistrelEffect::IsSolvePending() {
  VistrelState* state = GetVistrelState();
  return state != nullptr && state->GetFrameCount() != 0 && state->IsSolvePending();
}

// Raises the flag that IsSolvePending and IsAnalysisBusy read; without a state the request is
// dropped silently.
void VistrelEffect::BeginSolve() {
  if (VistrelState* state = GetVistrelState()) state->SetSolvePending(true);
}

void VistrelEffect::AnalysisStartFailed() {
  if (VistrelState* state = GetVistrelState()) state->SetSolveStatus(kAnalysisStartFailed);
}

}  // namespace vistrel
