// What a pointer position means to the tracker in 3D: the triangle of
// nearby solved points it hovers, whether a click lies in the selection or
// in the target, and the tip a plain click shows in the info panel.
#include <algorithm>
#include <cmath>

#include "lumora/suites/EffectSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/overlay/TrackerTarget.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/LassoSelection.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/Localization.h"

namespace vistrel {
namespace {

using qel::analysis::effect::PointF;
using qel::analysis::effect::ScalePair;
using qel::analysis::effect::ScreenPoint;
using qel::analysis::effect::ScreenPointsP;
using qel::analysis::effect::ScreenPointVector;

// Caps the cost of FindHoverGroup, which tries triples of points: 32 candidates give at most 32 *
// 31 * 30 / 6 = 4960 triangles for one pointer position, and the count grows with the cube of this
// value.
constexpr std::size_t kHoverGroupCandidates = 32;
constexpr std::size_t kInfoLineBytes = 128;

using TipLines = std::array<const char*, 3>;
constexpr TipLines kDragTip = {
    "$$$/qel/analysis/Vistrel/usability/ClickToDragLine1=Vistrel Tip:",
    "$$$/qel/analysis/Vistrel/usability/ClickToDragLine2=Click and drag to quickly",
    "$$$/qel/analysis/Vistrel/usability/ClickToDragLine3=select multiple track points.",
};
constexpr TipLines kCreateTip = {
    "$$$/qel/analysis/Vistrel/usability/ContextClickToCreateLine1=Vistrel Tip:",
    "$$$/qel/analysis/Vistrel/usability/ContextClickToCreateLine2=Control-click the target "
    "or{{*MSWindows*}}Right-click the target or",
    "$$$/qel/analysis/Vistrel/usability/ContextClickToCreateLine3=track points to create 3D layers.",
};

// Without a UI context the answer is 2D, so FindHoverGroup finds no triangle instead of working on
// a missing snapshot.
bool Is2D(VistrelEffect& effect) {
  qel::analysis::effect::AnalysisUIContext* context = effect.GetUIContext();
  if (context == nullptr) return true;
  return CastToVistrelUIData(*CastToVistrelUIData(context->GetUIData(effect))).is2D;
}

}  // namespace

// The scale is applied to the points and not to the pointer. At scale (0.5, 0.5) the points (0,0),
// (100,0), (0,100) become (0,0), (50,0), (0,50). A pointer at (60,10) fails the box test; one at
// (40,40) passes it but lies beyond the slanted edge, so the polygon test turns it down.
bool CollectTriangleUnderPointer(ScalePair scale, PointF pointer, const ScreenPoint& a, const ScreenPoint& b,
                                 const ScreenPoint& c, ScreenPointVector& out) {
  const PointF corners[3] = {{a.x * scale.first, a.y * scale.second},
                             {b.x * scale.first, b.y * scale.second},
                             {c.x * scale.first, c.y * scale.second}};
  const float min_x = std::min({corners[0].x, corners[1].x, corners[2].x});
  const float min_y = std::min({corners[0].y, corners[1].y, corners[2].y});
  const float width = std::max({corners[0].x, corners[1].x, corners[2].x}) - min_x;
  const float height = std::max({corners[0].y, corners[1].y, corners[2].y}) - min_y;
  // Three corners in one column or one row make a box without width or height, which ends the test
  // here.
  if (width <= 0.0f || height <= 0.0f) return false;
  if (pointer.x < min_x || pointer.y < min_y || pointer.x > min_x + width || pointer.y > min_y + height) return false;
  ScreenPoint probe;
  probe.x = pointer.x;
  probe.y = pointer.y;
  if (!qel::analysis::effect::PointInPolygon(probe, corners)) return false;
  // The points go out as they came in, unscaled, and are appended: what `out` already holds stays,
  // and a miss adds nothing.
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
  return true;
}

// The order of `sorted` decides between overlapping triangles: triples are tried in index order
// and the first hit wins, so one using point 0 is preferred to one without it. Points past the
// first 32 cannot be hovered. On a miss `group` keeps its old content, so callers must go by the
// result.
bool VistrelEffect::FindHoverGroup(ScalePair scale, PointF pointer, const ScreenPointVector& sorted,
                                   ScreenPointVector& group) {
  if (Is2D(*this)) return false;
  if (sorted.size() < 3) return false;
  const std::size_t m = std::min(sorted.size(), kHoverGroupCandidates);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j) {
      for (std::size_t k = j + 1; k < m; ++k) {
        ScreenPointVector found;
        if (CollectTriangleUnderPointer(scale, pointer, sorted[i], sorted[j], sorted[k], found)) {
          group = std::move(found);
          return true;
        }
      }
    }
  }
  return false;
}

// The test runs against the convex hull of the polygon's points, so a click between selected
// points counts as inside. No hull means no hit, and so does a popup set to something other than
// the solved 3D points.
bool VistrelEffect::IsPointInSelection(PointF point, ScreenPointsP polygon) {
  if (GetPopupParam(kShowTrackPointsParam) != kShow3DSolved) return false;
  const std::vector<PointF> hull = qel::analysis::effect::ComputeSelectionConvexHull(polygon);
  if (hull.empty()) return false;
  ScreenPoint probe;
  probe.x = point.x;
  probe.y = point.y;
  return qel::analysis::effect::PointInPolygon(probe, hull);
}

// `polygon` is checked only for null here; its points are not read. The pointer is carried into
// the target's plane and measured there, so the hit area follows the target's tilt.
bool VistrelEffect::IsPointInTarget(PointF point, ScreenPointsP polygon) {
  if (GetPopupParam(kShowTrackPointsParam) != kShow3DSolved || !polygon) return false;
  const LF_EventExtra* event = GetEvent();
  qel::analysis::effect::AnalysisUIContext* context = GetUIContext();
  if (event == nullptr || context == nullptr) return false;
  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(*event);
  if (!GetCurrentCameraMatrices(sx, sy)) return false;
  const PointF offset = CastToTrackerUIContext(context).targetOffset;
  PointF h;
  if (!PointerToTargetPlane(point, offset, h)) return false;
  // The hit area is a circle with half the target size as its radius. With a size of 100, (30,40)
  // is exactly 50 from the origin and hits, while (40,40) is about 56.6 away and misses, although
  // a square of side 100 would contain it.
  return std::sqrt(static_cast<double>(h.x) * h.x + static_cast<double>(h.y) * h.y) <= GetTargetSize(true) * 0.5;
}

void VistrelEffect::SelectPointsAtPointer(const teskui::ui::PointerEvent& event, std::int32_t flag, bool* toggled) {
  // The base class has to run first: `toggled` is read below to choose the tip, so it must hold
  // this click's result by then.
  AnalysisEffect::SelectPointsAtPointer(event, flag, toggled);
  if (flag == 0) return;
  // `toggled` may be null, which gives the tip about creating layers, as does a false value.
  const TipLines& tip = toggled != nullptr && *toggled ? kDragTip : kCreateTip;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const qel::effect::SuiteScoper<LF_QXAdvAppSuite1> app(in, LF_QXADVAPPSUITE1_NAME, LF_QXADVAPPSUITE1_VERSION, out);
  const PrivateEffectSuite private_suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, out);
  // The strings live in this array because the host call below takes raw pointers into them, which
  // must stay valid until it returns.
  std::array<std::string, 3> lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = ToHostText(private_suite, qel::effect::LocalizeString(tip[i]), kInfoLineBytes);
  }
  qel::effect::ThrowIfError(app->info_draw_text3(lines[0].c_str(), lines[1].c_str(), lines[2].c_str()));
}

}  // namespace vistrel
