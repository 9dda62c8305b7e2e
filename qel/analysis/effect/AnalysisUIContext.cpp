/*
 * Keeps a panel's cached snapshot and point sets in step with the picture shown, and works out
 * which points and which area a redraw concerns. GetUIData and ResetContextOnTimeChange share the
 * recorded host time: both store it, drop hover and selection, and call OnStateReset last, so an
 * override sees the cleared sets. Points and lasso are kept unscaled, and the scale is applied to
 * copies on the way out.
 */
#include "qel/analysis/effect/AnalysisUIContext.h"

#include <algorithm>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIData.h"

namespace qel::analysis::effect {
namespace {

bool IsEmpty(const ScreenPointsP& points) { return !points || points->empty(); }

void DropHoverAndSelection(AnalysisUIContext& context) {
  context.hoveredPoints.reset();
  context.lastHoveredPoints.reset();
  context.selectedPoints.reset();
}

}  // namespace

std::shared_ptr<AnalysisUIData> AnalysisUIContext::GetUIData(AnalysisEffect& effect) {
  std::shared_ptr<AnalysisUIData> fresh = effect.CreateUIData();
  if (uiData && fresh) {
    if (*uiData == *fresh) return uiData;
    if (uiData->UpdateFrom(*fresh, effect)) return uiData;
  }
  // Also reached when the fresh snapshot is null, which then replaces the cached one.
  uiData = std::move(fresh);
  uiDataTime = effect.GetInData()->current_time;
  uiDataTimeScale = effect.GetInData()->time_scale;
  DropHoverAndSelection(*this);
  OnStateReset();
  return uiData;
}

void AnalysisUIContext::SetPoints(const ScreenPointVector& points, ScreenPointsP& target) {
  if (points.empty()) {
    target.reset();
  } else {
    target = std::make_shared<const ScreenPointVector>(points);
  }
}

ScreenPointVector AnalysisUIContext::GetScaledPoints(const ScreenPointsP& points, ScalePair scale) {
  if (!points) return {};
  ScreenPointVector scaled = *points;
  ScaleScreenPoints(scale, scaled);
  return scaled;
}

bool AnalysisUIContext::HasSelectionAndNoDrag() const { return !IsEmpty(selectedPoints) && dragPath.empty(); }

ScreenPointVector AnalysisUIContext::GetHighlightedPoints(ScalePair scale) const {
  const ScreenPointsP& base = dragPath.empty() ? selectedPoints : bandPoints;
  ScreenPointVector result = base ? *base : ScreenPointVector{};
  if (hoveredPoints) {
    // With 3 and 5 selected and no lasso, hovering 7 gives 3, 5, 7, while hovering 5 or the group
    // 7, 8 adds nothing. The test uses the selection even when the band is the base.
    const bool single_unselected =
        hoveredPoints->size() == 1 &&
        (!selectedPoints || std::find(selectedPoints->begin(), selectedPoints->end(), hoveredPoints->front()) ==
                                selectedPoints->end());
    if (result.empty() || single_unselected) result.insert(result.end(), hoveredPoints->begin(), hoveredPoints->end());
  }
  ScaleScreenPoints(scale, result);
  return result;
}

void ResetContextOnTimeChange(AnalysisUIContext& context, const LF_InData* in_data, bool force) {
  // Compares the raw pair, not the time it stands for: 1/24 and 2/48 count as a change.
  if (!force && in_data->current_time == context.uiDataTime && in_data->time_scale == context.uiDataTimeScale) return;
  context.uiDataTime = in_data->current_time;
  context.uiDataTimeScale = in_data->time_scale;
  DropHoverAndSelection(context);
  context.OnStateReset();
}

FloatRect DragPathBounds(const AnalysisUIContext& context, ScalePair scale) {
  float xmin = 0.0f, ymin = 0.0f, xmax = 0.0f, ymax = 0.0f;
  if (!context.dragPath.empty()) {
    xmin = xmax = context.dragPath.front().x;
    ymin = ymax = context.dragPath.front().y;
    for (const PointF& p : context.dragPath) {
      xmin = std::min(xmin, p.x);
      xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
  }
  const float x = xmin * scale.first;
  const float y = ymin * scale.second;
  FloatRect rect{x, y, xmax * scale.first - x, ymax * scale.second - y};
  // For x from 2 to 6 at scale 0.5, the rectangle has x 1 and width 2, and becomes x -0.5 and
  // width 5. A perfectly straight horizontal or vertical lasso has one zero side and is not grown.
  if (rect.width > 0.0f && rect.height > 0.0f) rect = {rect.x - 1.5f, rect.y - 1.5f, rect.width + 3.0f, rect.height + 3.0f};
  return rect;
}

}  // namespace qel::analysis::effect
