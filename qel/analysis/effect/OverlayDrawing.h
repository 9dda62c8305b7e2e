// The overlay's interaction state drawn on the composition panel: the track
// points with their selected and hovered look, the fill over the selection
// polygon and the rubber-band lasso.
#pragma once

#include <memory>
#include <span>

#include "qel/analysis/effect/ScreenPoint.h"
#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

class AnalysisEffect;
class AnalysisUIContext;
class AnalysisUIData;

// The snapshot's points, selected as the drag will leave the selection and
// hovered only while no lasso is drawn.
void DrawTrackPointsOverlay(AnalysisEffect& effect, const AnalysisUIContext& context,
                            const std::shared_ptr<AnalysisUIData>& snapshot, ScalePair scale, bool only_highlighted,
                            teskui::pennix::Pennix* drawer);

// White over the polygon (panel pixels), alpha 0.4 for a selection without a
// lasso, else 0.2, with the non-zero rule.
void DrawSelectionHullFill(AnalysisEffect& effect, std::span<const PointF> polygon, teskui::pennix::Pennix* drawer);

// The lasso (layer pixels) at the panel scale: filled white at alpha 0.15
// with the even-odd rule as a closed path, outlined black at alpha 0.5,
// dashed 3 on 6 off and left open between its last and first point.
void DrawRubberBand(AnalysisEffect& effect, std::span<const PointF> path, float pen_width,
                    teskui::pennix::Pennix* drawer);

}  // namespace qel::analysis::effect
