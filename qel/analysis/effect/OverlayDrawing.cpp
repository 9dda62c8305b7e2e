/*
 * Draws the interaction state with a Pennix drawer: the points, the selection fill and the lasso.
 * Each function reads the UI state and changes none of it, and returns early when it has nothing
 * to draw. Selection and hover are passed to the snapshot as sets of low ids, while the two shapes
 * are built as paths and painted directly.
 */
#include "qel/analysis/effect/OverlayDrawing.h"

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/effect/LayerGeometry.h"

namespace qel::analysis::effect {
namespace px = teskui::pennix;
namespace {

constexpr float kSelectionFillAlpha = 0.4f;
constexpr float kGroupFillAlpha = 0.2f;
constexpr float kLassoFillAlpha = 0.15f;
constexpr float kLassoOutlineAlpha = 0.5f;

ScalePair PanelScale(const AnalysisEffect& effect) {
  const LF_EventExtra* event = effect.GetEvent();
  // Without an event there is no panel zoom to read, so lasso points are drawn at their stored
  // coordinates.
  return event != nullptr ? qel::effect::GetFrameToSourceScale(*event) : ScalePair{1.0f, 1.0f};
}

}  // namespace

void DrawTrackPointsOverlay(AnalysisEffect& effect, const AnalysisUIContext& context,
                            const std::shared_ptr<AnalysisUIData>& snapshot, ScalePair scale, bool only_highlighted,
                            px::Pennix* drawer) {
  if (!snapshot) return;
  PointIdSet selected;
  for (const ScreenPoint& p : context.GetEffectiveSelection(scale)) selected.insert(LowId(p));
  PointIdSet hovered;
  // A lasso in progress leaves the hovered set empty, so hover highlights vanish once the drag
  // path has its first point.
  if (context.dragPath.empty() && context.hoveredPoints) {
    for (const ScreenPoint& p : *context.hoveredPoints) hovered.insert(LowId(p));
  }
  snapshot->Draw(effect, scale, selected, hovered, only_highlighted, drawer);
}

void DrawSelectionHullFill(AnalysisEffect& effect, std::span<const PointF> polygon, px::Pennix* drawer) {
  if (polygon.empty()) return;
  const AnalysisUIContext* context = effect.GetUIContext();
  // A missing context falls back to the fainter fill.
  const float alpha = context != nullptr && context->HasSelectionAndNoDrag() ? kSelectionFillAlpha : kGroupFillAlpha;
  const px::BrushP brush(drawer->GetSupplier()->CreateBrush({1.0f, 1.0f, 1.0f, alpha}));
  const px::PathP path(drawer->GetSupplier()->CreatePath());
  path->MoveTo(polygon.front());
  // The first point has been used by MoveTo; the early return above guarantees it exists.
  for (const PointF& p : polygon.subspan(1)) path->LineTo(p);
  path->Close();
  drawer->GetSurface()->Fill(*path, *brush, px::kFillNonZero);
}

void DrawRubberBand(AnalysisEffect& effect, std::span<const PointF> path, float pen_width, px::Pennix* drawer) {
  if (path.empty()) return;
  px::SupplierInterface* supplier = drawer->GetSupplier();
  const px::BrushP brush(supplier->CreateBrush({1.0f, 1.0f, 1.0f, kLassoFillAlpha}));
  const px::PenP pen(supplier->CreatePen({0.0f, 0.0f, 0.0f, kLassoOutlineAlpha}, pen_width));
  pen->SetDashes({3.0f, 6.0f});
  const ScalePair scale = PanelScale(effect);
  const px::PathP outline(supplier->CreatePath());
  const px::PathP area(supplier->CreatePath());
  // Walks from the newest point back to the first, so both paths start at the newest one. Stored
  // points are multiplied by the panel scale: (10, 20) at scale 2 is drawn at (20, 40). Two paths
  // are needed because only the filled one is closed.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const PointF p{it->x * scale.first, it->y * scale.second};
    if (it == path.rbegin()) {
      outline->MoveTo(p);
      area->MoveTo(p);
    } else {
      outline->LineTo(p);
      area->LineTo(p);
    }
  }
  area->Close();
  // The fill goes first so that the dashed outline lies on top of it.
  drawer->GetSurface()->Fill(*area, *brush, px::kFillEvenOdd);
  drawer->GetSurface()->Stroke(*outline, *pen);
}

}  // namespace qel::analysis::effect
