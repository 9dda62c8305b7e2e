// Deleting the selected track points: their keys go into the deleted-points
// parameter's value (never into the table itself), the state marks every
// track the value names, and the parameter is flagged so the host keeps the
// new value with the project.
#include "lumora/LF_Constants.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/analysis/effect/AutoDelete.h"

namespace qel::analysis::effect {
namespace {

// While armed, puts the value's marks back into the state when the walk
// throws, so the marks never stay out of step with the stored value.
class ReapplyOnThrow {
 public:
  ReapplyOnThrow(AnalysisState& state, const DeletedTrackPoints& value) : state_(state), value_(value) {}
  ~ReapplyOnThrow() {
    if (!armed_) return;
    try {
      state_.ApplyDeletedTrackPoints(value_);
    } catch (...) {
    }
  }
  ReapplyOnThrow(const ReapplyOnThrow&) = delete;
  ReapplyOnThrow& operator=(const ReapplyOnThrow&) = delete;

  void Disarm() { armed_ = false; }

 private:
  AnalysisState& state_;
  const DeletedTrackPoints& value_;
  bool armed_ = true;
};

}  // namespace

void AnalysisEffect::DeleteSelectedTrackPoints() {
  AnalysisUIContext* context = GetUIContext();
  LF_EventExtra* event = GetEvent();
  if (context == nullptr || event == nullptr || !context->HasSelectionAndNoDrag()) return;
  const std::int32_t index = GetParamIndex(kDeletedTrackPoints);
  if (index < 0 || GetParams() == nullptr) return;
  LF_ParamDef* param = GetParams()[index];
  // Unlocked on every way out, a failed redraw included.
  const ScopedHandleLock lock(GetInData(), param->u.arbitrary.value);
  DeletedTrackPoints* value = lock.Data() != nullptr ? *static_cast<DeletedTrackPoints* const*>(lock.Data()) : nullptr;
  if (value == nullptr) return;

  AnalysisState* state = GetAnalysisState();
  if (state == nullptr) return;
  const std::shared_ptr<AnalysisUIData> snapshot = context->GetUIData(*this);
  if (!snapshot) return;
  const ScreenPointVector selected = AnalysisUIContext::GetScaledPoints(context->selectedPoints, {1.0f, 1.0f});
  const auto frame = static_cast<std::int32_t>(std::int64_t{snapshot->frame} + state->GetFirstAnalyzedFrame());

  DeletedTrackPoints deleted;
  for (const ScreenPoint& p : selected) deleted.AddUserDeleted({frame, LowId(p)});
  {
    ReapplyOnThrow guard(*state, *value);
    if (GetAutoDeleteEnabled()) {
      // The walk sees the new deletions alone.
      state->ApplyDeletedTrackPoints(deleted);
      DeletedTrackPoints found;
      AutoDeletePointsAcrossTime(*this, frame, deleted, found);
      for (const TrackPointKey& key : found.GetAutoDeleted()) deleted.AddAutoDeleted(key);
    }
    for (const TrackPointKey& key : deleted.GetUserDeleted()) value->AddUserDeleted(key);
    for (const TrackPointKey& key : deleted.GetAutoDeleted()) value->AddAutoDeleted(key);
    state->ApplyDeletedTrackPoints(*value);
    guard.Disarm();
  }
  // Flagged before the redraws: the host takes the changed value even when
  // a redraw fails.
  param->head.change_flags = LF_ChangeFlag_CHANGED_VALUE;

  const std::shared_ptr<AnalysisUIInvalidator> invalidator = CreateUIInvalidator();
  invalidator->Invalidate(selected);
  invalidator->Invalidate(context->GetHighlightedPoints({1.0f, 1.0f}));
  context->selectedPoints.reset();
  event->event_out_flags |= LF_EventOut_HANDLED;
  GetOutData()->out_flags |= LF_OutFlag_REFRESH_UI;
}

}  // namespace qel::analysis::effect
