/*
 * Turns track points into a single host redraw request. The method leaves early for an empty
 * vector or a missing event, lets the context refresh its snapshot, and hands the effect's host
 * records to the free function, which merges all marker boxes into one rectangle.
 */
#include "qel/analysis/effect/AnalysisUIInvalidator.h"

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/TrackPointMarker.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/PanelHelpers.h"

namespace qel::analysis::effect {

void AnalysisUIInvalidator::Invalidate(const ScreenPointVector& points) {
  if (points.empty()) return;
  const LF_EventExtra* event = effect->GetEvent();
  if (event == nullptr) return;
  // Called for its effect on the context: the snapshot it returns is dropped, and without a
  // context the redraw still goes ahead.
  if (AnalysisUIContext* context = effect->GetUIContext()) context->GetUIData(*effect);
  InvalidateScreenPointsArea(effect->GetInData(), effect->GetOutData(), points, *event);
}

void InvalidateScreenPointsArea(LF_InData* in_data, LF_OutData* out_data, const ScreenPointVector& points,
                                const LF_EventExtra& event) {
  if (points.empty()) return;
  const ScalePair scale = qel::effect::GetFrameToSourceScale(event);
  FloatRect area;
  for (const ScreenPoint& p : points) UniteRect(area, ScreenPointMarkerBox(p, scale));
  const PixelRect rect = IntRectFromFloatRect(area);
  if (rect.width < 1 || rect.height < 1) return;
  qel::effect::InvalidateContextRect(in_data, out_data, event.context, rect.left, rect.top, rect.width, rect.height);
}

}  // namespace qel::analysis::effect
