// The rubber band, the selection it will leave, and the polygon that stands
// for the selection or a hovered group.
#include <algorithm>
#include <unordered_set>

#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/LassoSelection.h"

namespace qel::analysis::effect {
namespace {

// Equality under the sort order itself, so that `unique` removes just the points that sorting has
// placed side by side.
bool Equivalent(const ScreenPoint& a, const ScreenPoint& b) { return !ScreenPointLess(a, b) && !ScreenPointLess(b, a); }

void SortUnique(ScreenPointVector& points) {
  std::sort(points.begin(), points.end(), ScreenPointLess);
  points.erase(std::unique(points.begin(), points.end(), Equivalent), points.end());
}

}  // namespace

// Example with selection {A, B} and band {B, C}: replace gives {B, C}, add gives {A, B, C},
// subtract gives {A}. The members themselves are not changed. With either side empty the other is
// returned in its own order, unsorted.
ScreenPointVector AnalysisUIContext::GetEffectiveSelection(ScalePair scale) const {
  ScreenPointVector band = GetScaledPoints(bandPoints, scale);
  ScreenPointVector selection = GetScaledPoints(selectedPoints, scale);
  switch (selectionMode) {
    case kSelectReplace:
      return band.empty() ? selection : band;
    case kSelectAdd:
    case kSelectSubtract:
      break;
    default:
      return {};
  }
  if (band.empty()) return selection;
  // Taking a band from nothing gives the band.
  if (selection.empty()) return band;
  if (selectionMode == kSelectAdd) {
    selection.insert(selection.end(), band.begin(), band.end());
    SortUnique(selection);
    return selection;
  }
  SortUnique(selection);
  // The binary search below needs the band in the same order that it compares with.
  std::sort(band.begin(), band.end(), ScreenPointLess);
  std::erase_if(selection, [&](const ScreenPoint& p) { return std::binary_search(band.begin(), band.end(), p, ScreenPointLess); });
  return selection;
}

void AnalysisUIContext::UpdateBandSelection(AnalysisEffect& effect, bool, PointF pointer, ScalePair scale,
                                            const std::shared_ptr<AnalysisUIData>& snapshot) {
  // Panel to layer coordinates: at scale 0.5 a pointer x of 100 becomes 200. The snapshot is then
  // asked at scale 1, matching the unscaled points kept in `bandPoints`.
  const PointF layer_pointer{pointer.x * (1.0f / scale.first), pointer.y * (1.0f / scale.second)};
  const ScreenPointsP sorted =
      snapshot ? snapshot->GetScreenPointsByDistance(effect, {1.0f, 1.0f}, layer_pointer) : nullptr;
  const FloatRect bounds = NewestTriangleBounds(dragPath);
  // A newest triangle without width or height leaves the band as it was.
  if (!(bounds.width > 0.0f) || !(bounds.height > 0.0f)) return;

  const LassoPolygon lasso(dragPath);
  ScreenPointVector band;
  // One set spans both passes. The old band goes first, then the snapshot's points; without a
  // snapshot only the old band is tested.
  std::unordered_set<std::uint64_t> seen;
  seen.reserve((bandPoints ? bandPoints->size() : 0) + (sorted ? sorted->size() : 0));
  if (bandPoints) {
    for (const ScreenPoint& p : *bandPoints) AddPointIfInLasso(p, bounds, lasso, true, seen, band);
  }
  if (sorted) {
    for (const ScreenPoint& p : *sorted) AddPointIfInLasso(p, bounds, lasso, false, seen, band);
  }
  SetPoints(band, bandPoints);
  OnStateReset();
}

// Returns null during a drag and for fewer than three points. A selection takes precedence even
// when it is too small: two selected points give no polygon although a large group is hovered.
ScreenPointsP AnalysisUIContext::GetSelectionPolygonPoints(ScalePair scale) const {
  const auto has = [](const ScreenPointsP& p) { return p && !p->empty(); };
  if (!dragPath.empty() || !(has(selectedPoints) || has(hoveredPoints) || has(bandPoints))) return nullptr;
  const ScreenPointVector selection = HasSelectionAndNoDrag() ? GetScaledPoints(selectedPoints, scale) : ScreenPointVector{};
  const ScreenPointVector hover = GetScaledPoints(hoveredPoints, scale);
  const ScreenPointVector* chosen = nullptr;
  if (!selection.empty()) {
    chosen = &selection;
  } else {
    std::unordered_set<std::uint64_t> ids;
    for (const ScreenPoint& p : hover) ids.insert(p.id);
    // Counts distinct ids, not points: a hover with ids 4, 4 and 9 has three points but two ids,
    // so it gives no polygon.
    if (ids.size() > 2) chosen = &hover;
  }
  if (chosen == nullptr || chosen->size() <= 2) return nullptr;
  return std::make_shared<const ScreenPointVector>(*chosen);
}

}  // namespace qel::analysis::effect
