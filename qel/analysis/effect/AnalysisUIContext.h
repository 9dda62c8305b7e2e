// The interaction state of one composition panel: what is hovered, selected
// and inside the rubber band, the lasso of a drag under way, and the cached
// display snapshot with the host time it was taken at. Lives from the
// panel's new-context event to its close-context event; nothing is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumora/LF_Records.h"
#include "qel/analysis/effect/OverlayRect.h"
#include "qel/analysis/effect/ScreenPoint.h"

namespace qel::analysis::effect {

class AnalysisEffect;
class AnalysisUIData;

// How a drag's band combines with the selection.
enum SelectionMode : std::int32_t { kSelectReplace = 0, kSelectAdd = 1, kSelectSubtract = 2 };

class AnalysisUIContext {
 public:
  AnalysisUIContext() = default;
  virtual ~AnalysisUIContext() = default;
  AnalysisUIContext(const AnalysisUIContext&) = delete;
  AnalysisUIContext& operator=(const AnalysisUIContext&) = delete;

  // Runs after a click or drag stores a new selection, after every band
  // update and after every reset by a new snapshot or host time.
  virtual void OnStateReset() {}

  // The cached snapshot, kept while a fresh one compares equal or can take
  // over its change (a new point size); otherwise the fresh one replaces it,
  // the host time is recorded and hover and selection are dropped (the band
  // and the lasso stay). May be null.
  std::shared_ptr<AnalysisUIData> GetUIData(AnalysisEffect& effect);

  // An empty vector stores null, anything else a new vector of copies.
  static void SetPoints(const ScreenPointVector& points, ScreenPointsP& target);
  // A copy times the scale; empty for null.
  static ScreenPointVector GetScaledPoints(const ScreenPointsP& points, ScalePair scale);

  bool HasSelectionAndNoDrag() const;
  // The points whose look a hover or selection change alters: the selection
  // (the band while a lasso is drawn), plus the hover when that is empty or
  // when one point is hovered that is not selected. Times the scale.
  ScreenPointVector GetHighlightedPoints(ScalePair scale) const;

  // Recomputes the hover at `pointer` (panel pixels) and redraws what
  // changed.
  void UpdateHover(AnalysisEffect& effect, PointF pointer);

  // What the selection will be when the drag ends, times the scale: the
  // band, or the band added to or taken from the selection by
  // `selectionMode`.
  ScreenPointVector GetEffectiveSelection(ScalePair scale) const;
  // The band after the lasso grew: points inside the bounds of its newest
  // triangle are tested against the whole lasso, every other point keeps
  // its membership. `pointer` is in panel pixels; `flag` is not used.
  void UpdateBandSelection(AnalysisEffect& effect, bool flag, PointF pointer, ScalePair scale,
                           const std::shared_ptr<AnalysisUIData>& snapshot);
  // The selection, or a hovered group of more than two ids, times the scale,
  // while no lasso is drawn; null for fewer than three points.
  ScreenPointsP GetSelectionPolygonPoints(ScalePair scale) const;

  ScreenPointsP hoveredPoints;
  ScreenPointsP selectedPoints;
  // The hover a click on empty space dismissed: not hovered again until the
  // hover changes.
  ScreenPointsP lastHoveredPoints;
  ScreenPointsP bandPoints;
  std::shared_ptr<AnalysisUIData> uiData;
  std::int32_t uiDataTime = 0;  // the host's time when uiData was replaced
  std::uint32_t uiDataTimeScale = 0;
  // The lasso in layer pixels, in the order drawn; non-empty exactly while a
  // lasso drag is under way.
  std::vector<PointF> dragPath;
  std::int32_t selectionMode = kSelectReplace;
};

// When forced, or when the host's current time or time scale differs from
// the context's, records the new pair, drops hover, last hover and selection
// and runs the context's reset.
void ResetContextOnTimeChange(AnalysisUIContext& context, const LF_InData* in_data, bool force);

// The lasso's bounds times the scale, grown by 1.5 on every side when both
// width and height are positive.
FloatRect DragPathBounds(const AnalysisUIContext& context, ScalePair scale);

}  // namespace qel::analysis::effect
