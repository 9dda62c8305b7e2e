// The tracker's overlay on the composition panel: the layer-check messages,
// the lasso, and in 3D the selection fill and the target's nine bands under
// the track points, with the no-depth label after a tripod-pan solve.
#include <cmath>
#include <set>

#include "chai/Chai.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/overlay/TrackerTarget.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/LassoSelection.h"
#include "qel/analysis/effect/OverlayDrawing.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/Localization.h"
#include "qel/effect/PanelHelpers.h"
#include "qel/effect/PennixDrawing.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskui/ui/UIState.h"
#include "teskui/utils/RoundedFill.h"

namespace vistrel {
namespace {

namespace px = teskui::pennix;
using qel::analysis::effect::AnalysisUIContext;
using qel::analysis::effect::PointF;
using qel::analysis::effect::ScreenPointsP;
using qel::analysis::effect::ScreenPointVector;
using qel::effect::ThrowIfError;

constexpr const char* kLayerWindowError =
    "$$$/qel/tracker/errorstring/LayerWindowError=Vistrel: Use only in the Composition panel";
constexpr const char* kLayerTransformError =
    "$$$/qel/tracker/errorstring/LayerCompTransformError=Vistrel: Layer size must match Composition and use default "
    "transform values";
constexpr const char* kNoDepthWarning =
    "$$$/qel/tracker/command/NoDepthFromTripodPanWarning=No depth from a tripod pan solve";
constexpr const char* kShowPlaneUpKey = "ShowVistrelPlaneUpDirection";

constexpr float kLassoPenWidth = 1.5f;
constexpr int kBands = 9;
constexpr px::Color kDarkBand{0.5f, 0.0f, 0.0f, 0.5f};
constexpr px::Color kBrightBand{1.0f, 0.0f, 0.0f, 0.5f};
constexpr px::Color kUpArrow{1.0f, 1.0f, 1.0f, 0.5f};

constexpr float kLabelFontSize = 14.0f;
constexpr float kLabelPadding = 7.0f;
constexpr float kLabelGap = 2.0f;
constexpr px::Color kLabelText{1.0f, 1.0f, 1.0f, 0.9f};
constexpr px::Color kLabelBackground{0.0f, 0.0f, 0.0f, 0.4f};
constexpr std::int32_t kTripodPanMethod = 5;

// Bounds as x, y, width, height in panel pixels.
struct ScreenBounds {
  // Zero width or height means no target was drawn, and Draw then leaves out the no-depth label.
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// Turns n points into n - 1 cubic segments, plus one back to the start when the shape is closed.
// The in and out handles are absolute positions, not offsets from the vertex.
void AppendShapeToPath(const Fenn_Shape& shape, px::PathInterface& path) {
  std::vector<Fenn_BezTriple> points;
  ThrowIfError(Fenn_ShapeGetBezPoints(&shape, &points));
  if (points.empty()) {
    if (shape.IsClosed()) path.Close();
    return;
  }
  path.MoveTo({points.front().vertex.x, points.front().vertex.y});
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Fenn_BezTriple& from = points[i - 1];
    const Fenn_BezTriple& to = points[i];
    path.CubicTo({from.out.x, from.out.y}, {to.in.x, to.in.y}, {to.vertex.x, to.vertex.y});
  }
  if (shape.IsClosed()) {
    // The last segment is added as a curve because Close alone would join the ends with a straight
    // line and lose the handles.
    const Fenn_BezTriple& last = points.back();
    const Fenn_BezTriple& first = points.front();
    path.CubicTo({last.out.x, last.out.y}, {first.in.x, first.in.y}, {first.vertex.x, first.vertex.y});
    path.Close();
  }
}

bool NearlyEqual(float a, float b) {
  // Relative for large values, with an absolute floor of about 0.00054 that keeps the test useful
  // near zero; the relative part takes over above a magnitude of about 537.
  const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 0.0005369186401367188f);
  return std::fabs(a - b) <= tolerance;
}

// Half the size from the centre towards -y of the plane, a head 0.3 h long
// and 0.6 h wide on a shaft 0.2 h wide.
std::unique_ptr<Fenn_Shape> BuildTargetUpArrowShape(float size, float pixel_aspect, PointF offset,
                                                    const TargetPlane& plane, const CameraMatrices& matrices) {
  // For size 100, h is 50, a is 15 and b is 5: the tip is at (0, -50), the head's base at y -35 is
  // 30 wide, and the shaft is 10 wide and ends at the centre.
  const float h = size * 0.5f;
  const float a = 0.3f * h;
  const float b = 0.1f * h;
  const Fenn_Point corners[] = {{0.0f, -h}, {a, -(h - a)}, {b, -(h - a)}, {b, 0.0f},
                                {-b, 0.0f}, {-b, -(h - a)}, {-a, -(h - a)}};
  const auto arrow = std::make_unique<Fenn_Shape>();
  arrow->SetClosed(false);
  Chai_Sequence& sequence = arrow->Points();
  for (const Fenn_Point& corner : corners) {
    // Handles placed on the vertex itself make each edge straight.
    const Fenn_BezTriple triple{corner, corner, corner};
    ThrowIfError(Chai_Insert(&sequence, sequence.Count(), &triple));
  }
  // Drops a last corner that coincides with the first, which would leave an edge of no length on
  // closing. The two differ by a on both axes, so this happens just for sizes below about 0.0036.
  const Fenn_Point& first = corners[0];
  const Fenn_Point& last = corners[std::size(corners) - 1];
  if (NearlyEqual(last.x, first.x) && NearlyEqual(last.y, first.y)) {
    ThrowIfError(Chai_Remove(&sequence, sequence.Count() - 1));
  }
  arrow->SetClosed(true);
  return TargetShapeToPanel(*arrow, pixel_aspect, offset, plane, matrices);
}

// Fills the outlines as one path under the even-odd rule: two nested squares leave the ring
// between them, while a single outline is filled whole.
void FillShape(const px::Pennix& drawer, std::initializer_list<const Fenn_Shape*> shapes, const px::Color& color) {
  const px::PathP path(drawer.GetSupplier()->CreatePath());
  for (const Fenn_Shape* shape : shapes) AppendShapeToPath(*shape, *path);
  const px::BrushP brush(drawer.GetSupplier()->CreateBrush(color));
  drawer.GetSurface()->Fill(*path, *brush, px::kFillEvenOdd);
}

}  // namespace

// Centres the label under the given bounds. The baseline lies 14 + 7 + 2 = 23 pixels below their
// bottom edge, so y 100 and height 50 put it at 173.
void DrawNoDepthWarning(px::Pennix& drawer, float x, float y, float width, float height) {
  const teskcore::utility::UTF16String text = qel::effect::LocalizeString(kNoDepthWarning);
  px::SupplierInterface* supplier = drawer.GetSupplier();
  px::SurfaceInterface* surface = drawer.GetSurface();
  const px::FontP font(supplier->CreateFont(teskui::ui::GetFontName(0), 0, kLabelFontSize));
  // The policies set next stay within this save and restore pair and do not affect what is drawn
  // afterwards.
  surface->SaveState();
  qel::effect::SetSurfacePolicies(surface);
  const float centre_x = x + width * 0.5f;
  const float baseline = y + height + kLabelFontSize + kLabelPadding + kLabelGap;
  const px::BrushP brush(supplier->CreateBrush(kLabelText));
  const float text_width = surface->MeasureText(*font, text, -1);
  const float ascent = font->GetAscent();
  const float descent = font->GetDescent();
  // The box starts half the text width plus 7 left of the centre and runs from 7 above the ascent
  // to 7 below the descent, which matches the centred text drawn on top of it.
  teskui::utils::DrawRoundedFill(drawer,
                                 {centre_x - (0.5f * text_width + kLabelPadding), baseline - ascent - kLabelPadding,
                                  text_width + 2.0f * kLabelPadding, ascent + descent + 2.0f * kLabelPadding},
                                 kLabelBackground, kLabelPadding,
                                 teskui::utils::kCornerTopLeft | teskui::utils::kCornerTopRight |
                                     teskui::utils::kCornerBottomRight | teskui::utils::kCornerBottomLeft);
  surface->DrawText(text, *font, *brush, {centre_x, baseline}, px::kAlignCentre, 0, 0);
  surface->RestoreState();
}

// Works through its checks in order, from missing panel to wrong panel, no points and a changed
// layer transform, and then draws the lasso or the target, the track points and the label.
void VistrelEffect::Draw() {
  LF_EventExtra* event = GetEvent();
  AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return;
  px::Pennix* drawer = qel::effect::GetContextDrawingReference(GetInData(), GetOutData(), event->context);
  if (drawer == nullptr) return;
  if (event->context->panel_type != 0) {
    DrawStatusBanner(drawer, qel::effect::LocalizeString(kLayerWindowError));
    return;
  }
  // Must run before the selection, hovered and band points are read below, since it may reset the
  // context that holds them.
  qel::analysis::effect::ResetContextOnTimeChange(*context, GetInData(), false);
  const std::int32_t show = GetPopupParam(kShowTrackPointsParam);
  const bool only_highlighted = GetBoolParam(kRenderTrackPointsParam);
  if (!HasTrackPointsAtCurrentFrame()) return;
  const qel::analysis::effect::ScalePair scale = qel::effect::GetFrameToSourceScale(*event);
  // Tested before IsOverlayActive, which also rejects such a layer but without telling the user
  // why.
  if (IsLayerTransformNonDefault()) {
    DrawStatusBanner(drawer, qel::effect::LocalizeString(kLayerTransformError));
    return;
  }
  if (!IsOverlayActive()) return;

  const std::shared_ptr<qel::analysis::effect::AnalysisUIData> snapshot = context->GetUIData(*this);
  const bool interesting = context->HasSelectionAndNoDrag() || (context->hoveredPoints && !context->hoveredPoints->empty()) ||
                           (context->bandPoints && !context->bandPoints->empty());
  ScreenBounds bounds;
  // A lasso in progress takes the place of the target. The bounds then stay zero, so the no-depth
  // label does not appear during the drag.
  if (!context->dragPath.empty()) {
    qel::analysis::effect::DrawRubberBand(*this, context->dragPath, kLassoPenWidth, drawer);
  } else if (interesting && show == kShow3DSolved) {
    const ScreenPointsP target_points = context->GetSelectionPolygonPoints({1.0f, 1.0f});
    if (target_points && !target_points->empty()) {
      // Scaled in a copy, because the points come from the context through a shared pointer.
      ScreenPointVector scaled = *target_points;
      qel::analysis::effect::ScaleScreenPoints(scale, scaled);
      const auto shared = std::make_shared<const ScreenPointVector>(std::move(scaled));
      const std::vector<PointF> polygon = qel::analysis::effect::ComputeSelectionConvexHull(shared);
      // An empty hull suppresses the target as well as the fill.
      if (!polygon.empty()) {
        qel::analysis::effect::DrawSelectionHullFill(*this, polygon, drawer);
        DrawTarget(*shared, scale, *drawer, bounds.x, bounds.y, bounds.width, bounds.height);
      }
    }
  }
  qel::analysis::effect::DrawTrackPointsOverlay(*this, *context, snapshot, scale, only_highlighted, drawer);
  const VistrelState* state = GetVistrelState();
  // The bounds are positive just when DrawTarget filled a band in this call, so the label appears
  // together with the target it explains.
  if (state != nullptr && state->GetSolveMethodUsed() == kTripodPanMethod && bounds.width > 0.0f &&
      bounds.height > 0.0f) {
    DrawNoDepthWarning(*drawer, bounds.x, bounds.y, bounds.width, bounds.height);
  }
}

// Draws the target as rings in the plane of the given points and reports its panel bounds through
// the references.
void VistrelEffect::DrawTarget(const ScreenPointVector& points, qel::analysis::effect::ScalePair scale,
                               px::Pennix& drawer, float& x, float& y, float& width, float& height) {
  // Cleared first, so that each early return below reports that no target was drawn.
  x = y = width = height = 0.0f;
  const PointF offset = CastToTrackerUIContext(GetUIContext()).targetOffset;
  const boost::shared_ptr<CameraMatrices> matrices = GetCurrentCameraMatrices(scale.first, scale.second);
  if (!matrices) return;
  // The plane of the distinct indices, ascending.
  const std::set<std::uint32_t> indices = [&] {
    std::set<std::uint32_t> set;
    for (const auto& point : points) set.insert(static_cast<std::uint32_t>(point.index));
    return set;
  }();
  ScreenPointVector ordered;
  for (const std::uint32_t index : indices) {
    // Just the index is carried over; the screen position stays at its default, so the plane must
    // not depend on it.
    qel::analysis::effect::ScreenPoint point;
    point.index = index;
    ordered.push_back(point);
  }
  const std::optional<TargetPlane> plane = ComputeTargetPlane(*this, ordered);
  if (!plane) return;

  const float side = GetTargetSize(true);
  const float aspect = qel::effect::GetPixelAspectScale(GetInData());
  // Nine bands need ten squares. For side 100 the step is 10 and the squares measure 10, 20 and so
  // on to 100; the innermost one stays unfilled.
  const float step = side / static_cast<float>(kBands + 1);
  std::unique_ptr<Fenn_Shape> inner = BuildTargetSquareShape(step, aspect, offset, *plane, *matrices);
  M_FloatShortRect outer_bounds;
  bool drawn = false;
  // Band i lies between the squares of i and i + 1 steps. Each outer square becomes the next inner
  // one and is built once; a square that cannot be built ends the target there.
  for (int i = 1; i <= kBands && inner; ++i) {
    std::unique_ptr<Fenn_Shape> outer =
        BuildTargetSquareShape(static_cast<float>(i + 1) * step, aspect, offset, *plane, *matrices);
    if (!outer) break;
    // Overwritten for each band, so the values left after the loop belong to the largest square
    // drawn.
    ThrowIfError(outer->GetBounds(&outer_bounds));
    drawn = true;
    // Odd bands are dark, so both the innermost and the ninth, outermost band are dark.
    FillShape(drawer, {inner.get(), outer.get()}, i % 2 == 1 ? kDarkBand : kBrightBand);
    inner = std::move(outer);
  }
  // The up arrow appears just when this debug setting is on; it does not widen the reported
  // bounds.
  if (qel::effect::ReadDebugDatabaseBool(teskcore::debug::DebugDatabase::Instance(), kShowPlaneUpKey, false)) {
    if (const std::unique_ptr<Fenn_Shape> arrow = BuildTargetUpArrowShape(side, aspect, offset, *plane, *matrices)) {
      FillShape(drawer, {arrow.get()}, kUpArrow);
    }
  }
  if (drawn) {
    x = outer_bounds.left;
    y = outer_bounds.top;
    width = outer_bounds.right - outer_bounds.left;
    height = outer_bounds.bottom - outer_bounds.top;
  }
}

}  // namespace vistrel
