// The target on the panel: the pointer mapped onto its plane and back, the
// handle, the drag that moves or resizes it, the cursor, when the overlay
// takes events at all, its drawing (against the solid made on its plane),
// the redraws of its outline, the tips and the hover and click hooks of 3D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "host/Driver.h"
#include "kibo/M_MatrixOps.h"
#include "pennix/RecordingSurface.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/TrackerTarget.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/effect/LayerGeometry.h"
#include "teskcore/debug/DebugDatabase.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/comp_camera.h"
#include "tests/support/experimental_parameters.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::PointF;
using qel::analysis::effect::ScreenPoint;
using qel::analysis::effect::ScreenPointVector;

// Drives the tracker's target on a test host's panel and checks it against positions worked out by
// PanelOf(), which takes a point of the target's plane through camera, projection and viewport to
// panel pixels. SetUp() solves the shot, goes to row 3, opens the panel and selects three spread
// points; the tests then send clicks, drags, cursor and draw events through driver, or call the
// effect directly with an event record. Results are read from the panel's context, the effect's
// parameters, the recorded drawing and the host's trace. Recording and trace are cleared shortly
// before the step that is judged by them.
class TargetTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    Shot().GoToRow(3);
    OpenPanel();
    const std::vector<std::uint32_t> seen = Shot().PointsSeenIn(3);
    // chosen takes the first, middle and last of these, and the outline tests take their
    // neighbours. With 12 points that is 0, 6, 11 against 1, 7, 10, so the two sets share no
    // point.
    ASSERT_GE(seen.size(), 12u);
    // Three points far apart on screen make a well-conditioned plane.
    chosen = {seen[0], seen[seen.size() / 2], seen.back()};
    Select(chosen);
  }

  // Plane coordinates (u, v) of the target moved by `offset`, on the panel.
  PointF PanelOf(VistrelEffect& effect, PointF offset, double u, double v) { return PanelOf(effect, offset, u, v, chosen); }
  // Carries (u, v) from the plane to camera space, through the projection with its divide, then
  // through the viewport at the panel's zoom. The plane must exist, so the list needs at least
  // three points that span one.
  PointF PanelOf(VistrelEffect& effect, PointF offset, double u, double v, const std::vector<std::uint32_t>& of) {
    ScreenPointVector indices;
    // The screen position stays 0, 0 for each entry: the plane has to come from the solved points
    // that the indices name.
    for (const std::uint32_t index : of) indices.push_back(ScreenPoint{0.0f, 0.0f, 1.0, index, index});
    const auto plane = ComputeTargetPlane(effect, indices);
    EXPECT_TRUE(plane.has_value());
    const float zoom = static_cast<float>(Instance().panel.zoom);
    const auto matrices = effect.GetCurrentCameraMatrices(zoom, zoom);
    // Read from the effect's own in data, so a test that overrides the pixel aspect there gets a
    // matching expectation.
    const double aspect = qel::effect::GetPixelAspectScale(effect.GetInData());
    const std::array<double, 3> camera = RowTimes({u, v, 0.0}, TargetToCamera(*plane, offset, aspect, *matrices));
    M_Point3 projected;
    EXPECT_EQ(matrices->projection.TransformPointAndDivide({camera[0], camera[1], camera[2]}, projected), 0);
    const std::array<double, 3> panel = RowTimes({projected.x, projected.y, projected.z}, matrices->viewport);
    return {static_cast<float>(panel[0]), static_cast<float>(panel[1])};
  }

  // The target's centre on the panel now.
  PointF Handle() {
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
    const auto r = PanelEffect(event);
    // Uses the panel's current offset, so after a drag this gives the moved centre.
    return PanelOf(*r->effect, Panel().targetOffset, 0.0, 0.0);
  }

  double TargetSize() { return Instance().effect->params[kTargetSizeParam].def.u.slider.value; }

  // The whole panel drawn afresh into the recording.
  void DrawPanel() {
    // Operations pile up in the recording; without clearing, counts and positions would include
    // earlier drawings.
    libraries->Recording()->Clear();
    ASSERT_TRUE(driver->Draw(Instance(), {0, 0, 1920, 1080}).Ok());
  }
  // The fills of the last drawing, in order.
  std::vector<teskui::pennix::RecordedOp> Fills() {
    std::vector<teskui::pennix::RecordedOp> fills;
    for (const auto& op : libraries->Recording()->Ops()) {
      if (op.kind == teskui::pennix::RecordedKind::kFill) fills.push_back(op);
    }
    return fills;
  }

  std::vector<std::uint32_t> chosen;
};

TEST_F(TargetTest, APointerMapsOntoTheTargetPlaneAndBack) {
  struct Case {
    double zoom;
    int aspect_num;  // pixel aspect num/1
  };
  for (const Case c : {Case{0.5, 1}, Case{1.0, 1}, Case{2.0, 1}, Case{1.0, 2}, Case{2.0, 2}}) {
    Instance().panel.zoom = c.zoom;
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
    const auto r = PanelEffect(event);
    // Set before GetUIData(), so the snapshot, the selection and PanelOf() all work with this
    // aspect.
    r->in.pixel_aspect_ratio = {c.aspect_num, 1};
    // Another pixel aspect is another snapshot, which drops the selection:
    // select again from it.
    const auto snapshot = Panel().GetUIData(*r->effect);
    ASSERT_TRUE(snapshot);
    snapshot->UpdateScreenPoints(*r->effect);
    ASSERT_TRUE(snapshot->screenPoints);
    ScreenPointVector again;
    for (const std::uint32_t index : chosen) {
      for (const ScreenPoint& point : *snapshot->screenPoints) {
        if (point.index == index) again.push_back(point);
      }
    }
    // Puts the points of the new snapshot straight into the panel's selection, in the order of
    // chosen, as the old selection is gone by now.
    qel::analysis::effect::AnalysisUIContext::SetPoints(again, Panel().selectedPoints);
    // The offset has to cancel out: the mapping returns (u, v) relative to the moved target, so
    // the same pairs are expected for both offsets.
    for (const PointF offset : {PointF{0.0f, 0.0f}, PointF{37.5f, -12.0f}}) {
      for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{100.0, -40.0}, std::pair{-250.0, 180.0}}) {
        const PointF panel = PanelOf(*r->effect, offset, u, v);
        PointF back;
        ASSERT_TRUE(r->effect->PointerToTargetPlane(panel, offset, back))
            << c.zoom << " " << c.aspect_num << " " << u << " " << v << " at " << panel.x << ", " << panel.y;
        // The pointer is a float of the panel; a thousandth of a pixel there
        // is a little more in the plane when it is seen at a slant.
        const PointF round_trip = PanelOf(*r->effect, offset, back.x, back.y);
        EXPECT_NEAR(round_trip.x, panel.x, 1e-3) << c.zoom << " " << c.aspect_num;
        EXPECT_NEAR(round_trip.y, panel.y, 1e-3) << c.zoom << " " << c.aspect_num;
        EXPECT_NEAR(back.x, u, 0.05);
        EXPECT_NEAR(back.y, v, 0.05);
      }
    }
  }
}

TEST_F(TargetTest, WithoutAFocalLengthThereIsNoPlaneMapping) {
  // A copy is changed and installed, so the map the solve made keeps its focal lengths.
  auto cameras = boost::make_shared<CameraTransformMap>(*S().GetCameras());
  for (auto& [frame, camera] : *cameras) camera.focalLength = 0.0;
  S().SetCameras(cameras);
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
  const auto r = PanelEffect(event);
  // Starts at 1, 1 so that the zeros checked below show that the mapping resets its result when it
  // fails.
  PointF back{1.0f, 1.0f};
  EXPECT_FALSE(r->effect->PointerToTargetPlane({500.0f, 400.0f}, {0.0f, 0.0f}, back));
  EXPECT_EQ(back.x, 0.0f);
  EXPECT_EQ(back.y, 0.0f);
}

TEST_F(TargetTest, TheHandleIsNearWithinSixPixels) {
  const PointF centre = Handle();
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
  const auto r = PanelEffect(event);
  EXPECT_TRUE(r->effect->IsPointerNearTarget(centre));
  EXPECT_TRUE(r->effect->IsPointerNearTarget({centre.x + 5.99f, centre.y}));
  EXPECT_FALSE(r->effect->IsPointerNearTarget({centre.x + 6.01f, centre.y}));
  EXPECT_FALSE(r->effect->IsPointerNearTarget({centre.x, centre.y - 6.01f}));

  // Two points have no target.
  Select({chosen[0], chosen[1]});
  // The same effect object answers differently now: it looks up the selection at the call, not
  // when it was built.
  EXPECT_FALSE(r->effect->IsPointerNearTarget(centre));
}

TEST_F(TargetTest, TheCursorOverTheHandleIs75AndWithTheResizeModifier22) {
  const PointF centre = Handle();
  // Events carry whole pixels. Rounding moves each coordinate by at most half a pixel, about 0.71
  // in all, well within the handle's six.
  const auto x = static_cast<std::int32_t>(std::lround(centre.x));
  const auto y = static_cast<std::int32_t>(std::lround(centre.y));
  EXPECT_EQ(driver->AdjustCursor(Instance(), x, y).cursor, 75);
  EXPECT_EQ(driver->AdjustCursor(Instance(), x, y, 0x800).cursor, 22);
  EXPECT_NE(driver->AdjustCursor(Instance(), x + 300, y + 300, 0x800).cursor, 22);
}

class TargetDragTest : public TargetTest {
 protected:
  void Press() {
    centre = Handle();
    px = static_cast<std::int32_t>(std::lround(centre.x));
    py = static_cast<std::int32_t>(std::lround(centre.y));
    ASSERT_TRUE(driver->Click(Instance(), px, py, 0).Ok());
    // continuation[2] is 1 after a press on the handle. Checking it here keeps a missed press from
    // looking like a drag that did nothing.
    ASSERT_EQ(Instance().continuation[2], 1) << "the press is on the handle";
  }
  // The pointer's place in the plane of the unmoved target.
  PointF PlaneOf(std::int32_t x, std::int32_t y) {
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_DRAG);
    const auto r = PanelEffect(event);
    PointF h;
    // With a zero offset the result is measured from the target's original centre, so it can be
    // compared directly with targetOffset, even after the target has moved.
    EXPECT_TRUE(r->effect->PointerToTargetPlane({static_cast<float>(x), static_cast<float>(y)}, {0.0f, 0.0f}, h));
    return h;
  }

  PointF centre;
  std::int32_t px = 0, py = 0;
};

TEST_F(TargetDragTest, AMoveStartsAtFivePixelsAndPutsTheCentreUnderThePointer) {
  Press();
  // 3, 4 px: rounds to 4.
  auto r = driver->Drag(Instance(), px + 3, py + 2, false);
  // 3 right and 2 down is sqrt(13) = 3.61 pixels, rounded to 4, one short of the five that start a
  // drag. No flag is raised and continuation[3] stays 0.
  EXPECT_EQ(r.event_out_flags, 0);
  EXPECT_EQ(Instance().continuation[3], 0);
  EXPECT_EQ(Panel().targetOffset.x, 0.0f);

  r = driver->Drag(Instance(), px + 40, py - 25, false);
  EXPECT_EQ(r.event_out_flags & 0x9, 0x9);
  // Once the drag has started, the target's size in pixels is kept here without its fraction. A
  // resize measures from this number, not from the slider, which changes as the drag goes on.
  EXPECT_EQ(Instance().continuation[3], static_cast<std::int64_t>(1080 * TargetSize() / 100.0));
  const PointF expected = PlaneOf(px + 40, py - 25);
  EXPECT_EQ(Panel().targetOffset.x, expected.x);
  EXPECT_EQ(Panel().targetOffset.y, expected.y);
  const PointF moved = Handle();
  // The round trip through the plane: the handle, computed from the new offset, lies under the
  // pointer again.
  EXPECT_NEAR(moved.x, px + 40, 1e-2);
  EXPECT_NEAR(moved.y, py - 25, 1e-2);

  // The same spot again asks for no redraw of the outline.
  host.Trace() = {};
  driver->Drag(Instance(), px + 40, py - 25, false);
  EXPECT_TRUE(host.Trace().redraw_rects.empty());
}

TEST_F(TargetDragTest, AResizeFollowsHorizontalMotionAndStaysWithinItsBounds) {
  Press();
  const double start = TargetSize();
  driver->Drag(Instance(), px + 60, py + 300, false, 0x800);
  // Taken at py although the drag went 300 down, because a resize uses only the horizontal place
  // of the pointer.
  const PointF h = PlaneOf(px + 60, py);
  const double word3 = std::trunc(1080 * start / 100.0);
  // The new size is the stored size plus the pointer's distance from the centre in the plane. With
  // 1080 stored and a distance of 108 it would be 1188 / 1080 * 100 = 110 per cent.
  EXPECT_NEAR(TargetSize(), (word3 + std::hypot(h.x, h.y)) / 1080.0 * 100.0, 1e-4) << "vertical motion ignored";
  EXPECT_GT(TargetSize(), start);

  // The drag is still that of the first press. To the left the distance counts against the size,
  // which would fall below zero here and is held at 0.
  driver->Drag(Instance(), px - 5000, py, false, 0x800);
  EXPECT_EQ(TargetSize(), 0.0);
}

TEST_F(TargetDragTest, AResizeNeverGoesBeyondTenThousandPerCent) {
  // Set before the press, because the drag's starting size comes from it: trunc(1080 * 99.995) =
  // 107994, just 6 short of the 108000 that 10000 per cent stands for.
  Instance().effect->params[kTargetSizeParam].def.u.slider.value = 9999.5;
  Press();
  driver->Drag(Instance(), px + 60, py, false, 0x800);
  EXPECT_EQ(TargetSize(), 10000.0);
}

TEST_F(TargetDragTest, APressReleasedBeforeTheDragStartedChangesNothing) {
  Press();
  const double size = TargetSize();
  // Two pixels are too few to start a drag, so even with the resize modifier the release leaves
  // size and offset alone. The release still raises both flags, which a short move without release
  // does not.
  const auto r = driver->Drag(Instance(), px + 2, py, true, 0x800);
  EXPECT_EQ(r.event_out_flags & 0x9, 0x9);
  EXPECT_EQ(TargetSize(), size);
  EXPECT_EQ(Panel().targetOffset.x, 0.0f);
  EXPECT_EQ(Panel().targetOffset.y, 0.0f);
}

TEST_F(TargetTest, TheOverlayTakesEventsOnlyOnAPlainCompositionPanel) {
  const auto no_event = Effect(LF_Command_EVENT);
  EXPECT_FALSE(no_event->effect->IsOverlayActive()) << "no event record";
  LF_EventExtra no_panel = lumora::driver::MakePanelEvent(Instance(), LF_Event_CLICK);
  no_panel.context = nullptr;
  EXPECT_FALSE(PanelEffect(no_panel)->effect->IsOverlayActive()) << "no panel context";

  // Builds a new event each time, so every call sees the panel and settings as they are at that
  // moment.
  const auto active = [&] {
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_CLICK);
    return PanelEffect(event)->effect->IsOverlayActive();
  };
  EXPECT_TRUE(active());
  Instance().panel.record.panel_type = 1;
  EXPECT_FALSE(active()) << "layer panel";
  // Each condition is put back before the next is tried, so each refusal has one cause.
  Instance().panel.record.panel_type = 0;
  Instance().panel.layer_to_comp[0][0] = 1.01;
  EXPECT_FALSE(active()) << "scaled layer";
  Instance().panel.layer_to_comp[0][0] = 1.0;
  host.GetSettings().overlay_ignore = 1;
  EXPECT_FALSE(active()) << "the host asks to ignore the panel";
  host.GetSettings().overlay_ignore = 0;
  EXPECT_TRUE(active());
}

TEST_F(TargetTest, TheTargetIsNineBandsUnderThePoints) {
  DrawPanel();
  const std::vector<teskui::pennix::RecordedOp> fills = Fills();
  ASSERT_GE(fills.size(), 10u);
  const auto ops = libraries->Recording()->Ops();
  std::size_t last_band = 0, band_fills = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // The counter goes up for fills alone, as && stops before it for other operations. The tenth
    // fill is the ninth band, since the selection's fill comes first.
    if (ops[i].kind == teskui::pennix::RecordedKind::kFill && ++band_fills == 10) last_band = i;
  }
  EXPECT_EQ(fills[0].color, (teskui::pennix::Color{1.0f, 1.0f, 1.0f, 0.4f})) << "the selection fill first";
  for (int band = 1; band <= 9; ++band) {
    const auto& op = fills[band];
    EXPECT_EQ(op.fill_rule, 0);
    EXPECT_EQ(op.color, band % 2 == 1 ? (teskui::pennix::Color{0.5f, 0.0f, 0.0f, 0.5f}) : (teskui::pennix::Color{1.0f, 0.0f, 0.0f, 0.5f}))
        << band;
  }
  bool points_after = false;
  for (std::size_t i = last_band + 1; i < ops.size(); ++i) {
    points_after = points_after || ops[i].kind == teskui::pennix::RecordedKind::kStroke ||
                   ops[i].kind == teskui::pennix::RecordedKind::kFill;
  }
  EXPECT_TRUE(points_after) << "the points come after the target";
}

TEST_F(TargetTest, TheUpArrowAndTheNoDepthLabelAppearOnlyWhenAsked) {
  // Draws the panel again for each count, so a changed setting takes effect and nothing from an
  // earlier drawing is counted.
  const auto count = [&](auto&& keep) {
    libraries->Recording()->Clear();
    EXPECT_TRUE(driver->Draw(Instance(), {0, 0, 1920, 1080}).Ok());
    int n = 0;
    for (const auto& op : libraries->Recording()->Ops()) n += keep(op) ? 1 : 0;
    return n;
  };
  const auto arrow = [](const teskui::pennix::RecordedOp& op) {
    // The alpha of 0.5 tells the arrow's fill from the selection's, which is the same white at
    // 0.4.
    return op.kind == teskui::pennix::RecordedKind::kFill && op.color == teskui::pennix::Color{1.0f, 1.0f, 1.0f, 0.5f};
  };
  const auto label = [](const teskui::pennix::RecordedOp& op) {
    return op.kind == teskui::pennix::RecordedKind::kDrawText && op.text == u"No depth from a tripod pan solve";
  };
  EXPECT_EQ(count(arrow), 0);
  EXPECT_EQ(count(label), 0);
  teskcore::debug::DebugDatabase::Instance().SetEntry("ShowVistrelPlaneUpDirection", "true");
  EXPECT_EQ(count(arrow), 1);
  // The database is one instance for the whole process; an entry left behind would put the arrow
  // into later tests.
  teskcore::debug::DebugDatabase::Instance().RemoveEntry("ShowVistrelPlaneUpDirection");
  S().SetSolveMethodUsed(5);
  EXPECT_EQ(count(label), 1);
}

TEST_F(TargetTest, AClickIsInTheTargetWithinTheInscribedDisc) {
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_CLICK);
  const auto r = PanelEffect(event);
  const auto polygon = Panel().GetSelectionPolygonPoints({1.0f, 1.0f});
  const double half = r->effect->GetTargetSize(true) * 0.5;
  EXPECT_TRUE(r->effect->IsPointInTarget(PanelOf(*r->effect, {0.0f, 0.0f}, half * 0.999, 0.0), polygon));
  EXPECT_FALSE(r->effect->IsPointInTarget(PanelOf(*r->effect, {0.0f, 0.0f}, half * 1.001, 0.0), polygon));
  // At (0.9, 0.9) of the half size the distance is 0.9 * sqrt(2) = 1.27 of it: inside the square
  // but outside the disc.
  EXPECT_FALSE(r->effect->IsPointInTarget(PanelOf(*r->effect, {0.0f, 0.0f}, half * 0.9, half * 0.9), polygon))
      << "a corner of the square";
  // The centre is as far inside as possible, yet without a polygon there is no target to hit.
  EXPECT_FALSE(r->effect->IsPointInTarget(PanelOf(*r->effect, {0.0f, 0.0f}, 0.0, 0.0), nullptr));
}

ScreenPoint At(float x, float y, std::uint64_t id) {
  ScreenPoint p;
  p.x = x;
  p.y = y;
  p.id = id;
  p.index = id;
  return p;
}

TEST_F(TargetTest, AHoverGroupIsTheFirstTriangleAroundThePointer) {
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
  const auto r = PanelEffect(event);
  VistrelEffect& e = *r->effect;
  ScreenPointVector group;
  const PointF p{10.0f, 10.0f};
  EXPECT_FALSE(e.FindHoverGroup({1.0f, 1.0f}, p, {At(0, 0, 1), At(20, 0, 2)}, group)) << "two points";
  // All three lie at the pointer's own y of 10 and reach to both sides of it, so the pointer is on
  // the flat triangle itself; a triangle without height is refused all the same.
  EXPECT_FALSE(e.FindHoverGroup({1.0f, 1.0f}, p, {At(0, 10, 1), At(5, 10, 2), At(20, 10, 3)}, group))
      << "no height";
  EXPECT_FALSE(e.FindHoverGroup({1.0f, 1.0f}, p, {At(10, 0, 1), At(10, 5, 2), At(10, 20, 3)}, group))
      << "no width";

  // (1, 2, 3) holds the pointer and comes before (1, 4, 5), which does too.
  const ScreenPointVector sorted = {At(8, 8, 1), At(30, 0, 2), At(0, 30, 3), At(-20, 40, 4), At(40, -20, 5)};
  ASSERT_TRUE(e.FindHoverGroup({1.0f, 1.0f}, p, sorted, group));
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0].id, 1u);
  EXPECT_EQ(group[1].id, 2u);
  EXPECT_EQ(group[2].id, 3u);

  // Only the 32 nearest are combined: a triangle of later points is not found.
  ScreenPointVector far;
  // These 32 lie on one line far away and so form no triangle. The next three do hold the pointer
  // and are nearer, but stand behind them: the search takes the first 32 as listed and doesn't
  // sort, so callers must pass the points nearest first.
  for (int i = 0; i < 32; ++i) far.push_back(At(500.0f + i, 500.0f + 2.0f * i, i));
  far.push_back(At(0, 0, 40));
  far.push_back(At(30, 0, 41));
  far.push_back(At(0, 30, 42));
  group.clear();
  EXPECT_FALSE(e.FindHoverGroup({1.0f, 1.0f}, p, far, group));
  EXPECT_TRUE(group.empty());
}

TEST_F(TargetTest, AnUnmovedPlainPressShowsTheCreateTip) {
  host.Trace() = {};
  ASSERT_TRUE(driver->Click(Instance(), 5, 5, 0).Ok());
  ASSERT_TRUE(driver->Drag(Instance(), 5, 5, true).Ok());
  const std::vector<std::string> create = {"Vistrel Tip:", "Right-click the target or",
                                           "track points to create 3D layers."};
  EXPECT_EQ(host.Trace().info_lines, create);
}

TEST_F(TargetTest, TwoDimensionsHaveNoTargetNoGroupAndNoHits) {
  ASSERT_TRUE(driver->SetParam(Instance(), kShowTrackPointsParam, kShow2DSource).Ok());
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
  const auto r = PanelEffect(event);
  ScreenPointVector group;
  // In 3D these three would form a group around the pointer; only the 2D mode refuses them.
  EXPECT_FALSE(r->effect->FindHoverGroup({1.0f, 1.0f}, {10.0f, 10.0f},
                                         {At(0, 0, 1), At(30, 0, 2), At(0, 30, 3)}, group));
  EXPECT_EQ(r->effect->GetTargetPoints(), nullptr);
  EXPECT_FALSE(r->effect->IsPointInSelection({10.0f, 10.0f}, Panel().GetSelectionPolygonPoints({1.0f, 1.0f})));
  EXPECT_FALSE(r->effect->IsPointerNearTarget({10.0f, 10.0f}));
  EXPECT_FALSE(r->effect->IsHoverSuspended());
}


// The outer square of the drawn target: of the bands' squares (each band
// two, filled even-odd), the one of largest area.
std::vector<PointF> OuterSquare(const std::vector<teskui::pennix::RecordedOp>& bands) {
  using teskui::pennix::PathVerb;
  std::vector<std::vector<PointF>> squares;
  for (const auto& band : bands) {
    for (const auto& e : band.geometry) {
      // A move opens a new outline and each later segment adds its end point; a close adds none,
      // since its corner is already there. Segments before the first move are skipped.
      if (e.verb == PathVerb::kMove) squares.emplace_back();
      if (squares.empty() || e.verb == PathVerb::kClose) continue;
      // A side may come as a straight cubic: its end is the corner.
      const teskui::pennix::Point& end = e.verb == PathVerb::kCubic ? e.pt[2] : e.pt[0];
      squares.back().push_back({end.x, end.y});
    }
  }
  // The shoelace formula: the cross products of neighbouring corners sum to twice the signed area,
  // and the modulo joins the last corner to the first. The absolute value makes the winding
  // direction irrelevant.
  const auto area = [](const std::vector<PointF>& p) {
    double twice = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const PointF& a = p[i];
      const PointF& b = p[(i + 1) % p.size()];
      twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::abs(twice) / 2.0;
  };
  std::vector<PointF> outer;
  for (const auto& square : squares) {
    if (outer.empty() || area(square) > area(outer)) outer = square;
  }
  // A side back to the start adds no corner.
  if (outer.size() == 5 && std::hypot(outer.front().x - outer.back().x, outer.front().y - outer.back().y) < 1e-3)
    outer.pop_back();
  return outer;
}

// Ground truth through the composition: the solid made on the target plane
// at "Target Size" 50 is 540 x 540 (H 1080), and the camera layer shows its
// four corners where the overlay drew the target's outer square.
TEST_F(TargetTest, APlaneSolidCoversTheDrawnTargetsOuterSquare) {
  Instance().effect->params[kTargetSizeParam].def.u.slider.value = 50.0;
  DrawPanel();
  const std::vector<teskui::pennix::RecordedOp> fills = Fills();
  ASSERT_GE(fills.size(), 10u);
  const std::vector<PointF> drawn = OuterSquare({fills.begin() + 1, fills.begin() + 10});
  ASSERT_EQ(drawn.size(), 4u);

  // Same three points and no offset, as in the drawing above, so both use one plane.
  Effect()->effect->CreateCameraAndLayers(true, std::nullopt, chosen, {0.0, 0.0}, SceneObjectKind::kSolid);
  std::optional<std::int32_t> camera, solid;
  for (const auto& layer : host.Comp().layers) {
    if (layer.object_type == QXGP_ObjectType_CAMERA) camera = layer.id;
    if (layer.name.rfind(u"Track Solid", 0) == 0) {
      EXPECT_EQ(layer.width, 540);
      EXPECT_EQ(layer.height, 540);
      solid = layer.id;
    }
  }
  ASSERT_TRUE(camera && solid);
  const LF_Time t = Shot().CompTimeOfRow(3);
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{540.0, 0.0}, std::pair{540.0, 540.0}, std::pair{0.0, 540.0}}) {
    const Eigen::Vector3d world = support::LayerPointToWorld(host, *solid, t, {x, y, 0.0});
    const Eigen::Vector2d pixel = support::ProjectThroughCompCamera(host, *camera, t, world);
    // Matched by the nearest drawn corner, because the corner order of the drawing needn't be that
    // of the solid.
    double nearest = std::numeric_limits<double>::infinity();
    for (const PointF& corner : drawn) nearest = std::min(nearest, std::hypot(pixel.x() - corner.x, pixel.y() - corner.y));
    EXPECT_LT(nearest, 1e-3) << "solid corner (" << x << ", " << y << ") shows at " << pixel.transpose();
  }
}

// The rectangle the outline of the target of `points` asks the host to
// redraw: its corners' bounds on the panel, 2 pixels wider on every side,
// each number truncated.
LF_Rect OutlineRect(const std::vector<PointF>& corners) {
  float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
  for (const PointF& c : corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  // Position and extent are truncated separately, so the right edge isn't trunc(right + 2). For
  // left 10.7 and right 20.2, x is trunc(8.7) = 8 and the width trunc(13.5) = 13, giving 21 and
  // not 22.
  const auto x = static_cast<std::int32_t>(left - 2.0f);
  const auto y = static_cast<std::int32_t>(top - 2.0f);
  return {x, y, x + static_cast<std::int32_t>(right - left + 4.0f), y + static_cast<std::int32_t>(bottom - top + 4.0f)};
}

std::vector<std::array<std::int32_t, 4>> Rects(const std::vector<LF_Rect>& rects) {
  std::vector<std::array<std::int32_t, 4>> out;
  for (const LF_Rect& r : rects) out.push_back({r.left, r.top, r.right, r.bottom});
  return out;
}

// Two of the chosen points (no target), the chosen three, three others.
enum TargetSet { kTwoPoints, kChosen, kOther };

class TargetOutlineTest : public TargetTest {
 protected:
  void SetUp() override {
    // The base goes first: it solves the shot, opens the panel and fills chosen.
    TargetTest::SetUp();
    const std::vector<std::uint32_t> seen = Shot().PointsSeenIn(3);
    other = {seen[1], seen[seen.size() / 2 + 1], seen[seen.size() - 2]};
  }
  std::vector<std::uint32_t> Of(TargetSet set) const {
    return set == kTwoPoints ? std::vector<std::uint32_t>{chosen[0], chosen[1]} : set == kChosen ? chosen : other;
  }
  // The outline rectangle of the set's target at the panel's zoom now.
  LF_Rect ExpectedRect(VistrelEffect& effect, TargetSet set) {
    // Works from the live size, offset and zoom, so it must be called under the state the redraw
    // is to happen in. kTwoPoints has no plane and can't be passed.
    const double half = effect.GetTargetSize(true) * 0.5;
    std::vector<PointF> corners;
    for (const auto& [u, v] : {std::pair{-half, -half}, std::pair{half, -half}, std::pair{half, half}, std::pair{-half, half}})
      corners.push_back(PanelOf(effect, Panel().targetOffset, u, v, Of(set)));
    return OutlineRect(corners);
  }

  std::vector<std::uint32_t> other;
};

// before and after are the selections around the event; old_redrawn and new_redrawn say which
// outlines the host must be asked for, in that order. A set without a target can have no outline,
// so its flag has to be false.
struct OutlineCase {
  const char* name;
  TargetSet before, after;
  bool points_invalidated;
  bool menu_open;
  double zoom;
  bool old_redrawn, new_redrawn;
};

class TargetOutlineRedraw : public TargetOutlineTest, public ::testing::WithParamInterface<OutlineCase> {};

// The invalidator of an event redraws the old and the new outline once when
// the target's points changed during an event that redrew points.
TEST_P(TargetOutlineRedraw, TheInvalidatorRedrawsOnlyAChangedTarget) {
  const OutlineCase& c = GetParam();
  Instance().panel.zoom = c.zoom;
  Select(Of(c.before));
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_DRAG);
  const auto r = PanelEffect(event);
  const auto snapshot = Panel().GetUIData(*r->effect);
  ASSERT_TRUE(snapshot);
  // A non-zero depth stands for an open context menu, during which no outline is redrawn. It is
  // set back to 0 after the invalidator has gone.
  snapshot->contextMenuDepth = c.menu_open ? 1 : 0;
  std::vector<LF_Rect> expected;
  if (c.old_redrawn) expected.push_back(ExpectedRect(*r->effect, c.before));
  if (c.new_redrawn) expected.push_back(ExpectedRect(*r->effect, c.after));
  {
    // Made while the old selection stands: by the time Invalidate() is called, the new one is in
    // place. The outlines are asked for by the destructor at the end of this block, after the
    // points' own rectangles have been cleared, so just the outlines are left to compare.
    VistrelEffectUIInvalidator invalidator(*r->effect);
    Select(Of(c.after));
    if (c.points_invalidated) invalidator.Invalidate(ScreenPointsOf(Of(c.after)));
    host.Trace().redraw_rects.clear();  // the points' own areas
  }
  snapshot->contextMenuDepth = 0;
  EXPECT_EQ(Rects(host.Trace().redraw_rects), Rects(expected));
}

// In the NoPointsRedrawn case the target changes but Invalidate() isn't called, and then the
// outlines stay untouched. UnchangedAt200 calls it with the same points, so the comparison of
// targets alone must prevent the redraw, at a zoom other than 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetOutlineRedraw,
    ::testing::Values(
        OutlineCase{"NoPointsRedrawn", kChosen, kOther, false, false, 1.0, false,
                    false},
        OutlineCase{"Appearing", kTwoPoints, kChosen, true, false, 1.0, false,
                    true},
        OutlineCase{"Disappearing", kChosen, kTwoPoints, true, false, 1.0, true,
                    false},
        OutlineCase{"Moving", kChosen, kOther, true, false, 1.0, true, true},
        OutlineCase{"MovingAt200", kChosen, kOther, true, false, 2.0, true, true},
        OutlineCase{"MenuOpen", kChosen, kOther, true, true, 1.0, false, false},
        OutlineCase{"UnchangedAt200", kChosen, kChosen, true, false, 2.0, false,
                    false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TargetOutlineTest, AHostErrorAsTheInvalidatorEndsStaysInside) {
  LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_DRAG);
  const auto r = PanelEffect(event);
  // The failure is armed as the last step, so it strikes when the invalidator is destroyed at the
  // closing brace. An exception leaving that destructor would end the program, so the error must
  // be caught within it.
  EXPECT_NO_THROW({
    VistrelEffectUIInvalidator invalidator(*r->effect);
    Select(other);
    invalidator.Invalidate(ScreenPointsOf(other));
    host.Trace().redraw_rects.clear();
    host.Injector().Fail("acquire " LF_QXAPPSUITE6_NAME " 6", 1, LF_Err_OUT_OF_MEMORY);
  });
  EXPECT_TRUE(host.Trace().redraw_rects.empty());
  host.Injector().Clear();
}

// A hover that changes the target points redraws the old and the new
// outline; the same points at another zoom are the same target.
TEST_F(TargetOutlineTest, AHoverChangeRedrawsTheOutlinesOfAChangedTarget) {
  struct Case {
    TargetSet previous, now;
    double zoom;
    bool old_redrawn, new_redrawn;
  };
  for (const Case c : {Case{kChosen, kChosen, 1.0, false, false}, Case{kChosen, kChosen, 2.0, false, false},
                       Case{kChosen, kOther, 1.0, true, true}, Case{kChosen, kOther, 2.0, true, true},
                       Case{kTwoPoints, kOther, 1.0, false, true}}) {
    Instance().panel.zoom = c.zoom;
    // Made after the zoom is set, so its screen positions belong to this zoom, as do those of the
    // selection.
    const auto previous = std::make_shared<const ScreenPointVector>(ScreenPointsOf(Of(c.previous)));
    Select(Of(c.now));
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_ADJUST_CURSOR);
    const auto r = PanelEffect(event);
    std::vector<LF_Rect> expected;
    if (c.old_redrawn) expected.push_back(ExpectedRect(*r->effect, c.previous));
    if (c.new_redrawn) expected.push_back(ExpectedRect(*r->effect, c.now));
    host.Trace().redraw_rects.clear();
    const float zoom = static_cast<float>(c.zoom);
    r->effect->HoverChanged({zoom, zoom}, previous);
    EXPECT_EQ(Rects(host.Trace().redraw_rects), Rects(expected)) << c.previous << " " << c.now << " at " << c.zoom;
  }
}

// A press released where it was made shows a tip: with the toggle key on a
// hovered point how to drag a selection; a lasso shows none.
TEST_F(TargetTest, ATogglePressOnAPointShowsTheDragTipAndALassoNone) {
  const ScreenPointVector point = ScreenPointsOf({chosen[0]});
  ASSERT_EQ(point.size(), 1u);
  const auto x = static_cast<std::int32_t>(std::lround(point[0].x));
  const auto y = static_cast<std::int32_t>(std::lround(point[0].y));
  // The cursor event comes first because it fills hoveredPoints, which the toggle press then
  // relies on for its tip.
  ASSERT_TRUE(driver->AdjustCursor(Instance(), x, y).Ok());
  ASSERT_TRUE(Panel().hoveredPoints && !Panel().hoveredPoints->empty()) << "the point is hovered";
  host.Trace() = {};
  driver->pointer_mod_keys = teskui::ui::kModKeyShift;
  ASSERT_TRUE(driver->Click(Instance(), x, y, 0).Ok());
  ASSERT_TRUE(driver->Drag(Instance(), x, y, true).Ok());
  // Put back before the second half, whose press has to be a plain one.
  driver->pointer_mod_keys = 0;
  const std::vector<std::string> drag = {"Vistrel Tip:", "Click and drag to quickly", "select multiple track points."};
  EXPECT_EQ(host.Trace().info_lines, drag);

  host.Trace() = {};
  ASSERT_TRUE(driver->Click(Instance(), 5, 5, 0).Ok());
  // The pointer has moved far from 5, 5 by the release, so the press became a lasso and the info
  // lines stay empty.
  ASSERT_TRUE(driver->Drag(Instance(), 300, 40, false).Ok());
  ASSERT_TRUE(driver->Drag(Instance(), 200, 300, true).Ok());
  EXPECT_TRUE(host.Trace().info_lines.empty());
}

// With surfels the panel shows the render on analysed frames, so the overlay
// stands aside there and only there.
class SurfelOverlayTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    Shot().GoToRow(3);
    OpenPanel();
  }
  bool Active() {
    LF_EventExtra event = lumora::driver::MakePanelEvent(Instance(), LF_Event_CLICK);
    return PanelEffect(event)->effect->IsOverlayActive();
  }

  ScopedExperimentalParameters experimental;
};

TEST_F(SurfelOverlayTest, SurfelsTakeTheOverlayOffAnAnalysedFrame) {
  EXPECT_TRUE(Active());
  ASSERT_TRUE(driver->SetParam(Instance(), kRenderAsSurfelsParam, 1).Ok());
  EXPECT_FALSE(Active()) << "an analysed frame";
  // Five rows before the first analysed one: the parameter is still on, so the frame alone brings
  // the overlay back.
  Shot().GoToRow(-5);
  EXPECT_FALSE(Effect()->effect->IsCurrentFrameAnalyzed());
  EXPECT_TRUE(Active()) << "a frame before the analysis";
}


// What a drawing of the panel holds, by the parts the tracker draws: a
// message alone where the overlay cannot work, the target only for a
// selection of three or more in 3D, a lasso instead of it while dragging, and
// a new frame drops the selection before anything is drawn.
struct Drawn {
  int bands = 0;      // the target's (0.5, 0, 0, 0.5) and (1, 0, 0, 0.5) fills
  int hull = 0;       // the selection's fill
  int lasso = 0;      // strokes of the rubber band's 1.5 pen
  int points = 0;     // every other fill and stroke
  std::vector<std::u16string> texts;
};

enum class Before { kNothing, kLayerPanel, kScaledLayer, kNoTrackPoints, kLasso, kTwoDimensions, kTwoPoints, kAnotherFrame };

struct DrawCase {
  const char* name;
  Before before;
  Drawn expected;  // of bands and hull the counts; of lasso and points whether any
  // False where the selection made in SetUp() must be gone after the drawing.
  bool selection_kept = true;
};

class TargetDrawing : public TargetTest, public ::testing::WithParamInterface<DrawCase> {
 protected:
  // Changes one thing about a panel that already shows row 3 with three points selected. It must
  // run before Draw(), which records a single drawing.
  void Arrange(Before before) {
    switch (before) {
      case Before::kNothing: break;
      case Before::kLayerPanel: Instance().panel.record.panel_type = 1; break;
      case Before::kScaledLayer: Instance().panel.layer_to_comp[0][0] = 1.01; break;
      case Before::kNoTrackPoints: Shot().GoToRow(-5); break;
      // Set directly, which puts the panel in the middle of a lasso without any click or drag
      // event.
      case Before::kLasso: Panel().dragPath = {{5, 5}, {900, 20}, {700, 900}}; break;
      case Before::kTwoDimensions:
        ASSERT_TRUE(driver->SetParam(Instance(), kShowTrackPointsParam, kShow2DSource).Ok());
        break;
      case Before::kTwoPoints: Select({chosen[0], chosen[1]}); break;
      case Before::kAnotherFrame: Shot().GoToRow(4); break;
    }
  }
  Drawn Draw() {
    DrawPanel();
    Drawn d;
    const teskui::pennix::Color band_a{0.5f, 0.0f, 0.0f, 0.5f}, band_b{1.0f, 0.0f, 0.0f, 0.5f};
    const teskui::pennix::Color hull{1.0f, 1.0f, 1.0f, 0.4f};
    for (const auto& op : libraries->Recording()->Ops()) {
      if (op.kind == teskui::pennix::RecordedKind::kDrawText) d.texts.push_back(op.text);
      if (op.kind == teskui::pennix::RecordedKind::kFill) {
        // Fills are told apart by exact colour, so a new colour for the bands or the hull would
        // move them into points and break the counts.
        if (op.color == band_a || op.color == band_b) ++d.bands;
        else if (op.color == hull) ++d.hull;
        else ++d.points;
      }
      if (op.kind == teskui::pennix::RecordedKind::kStroke) {
        if (op.pen_width == 1.5f) ++d.lasso;
        else ++d.points;
      }
    }
    return d;
  }
};

TEST_P(TargetDrawing, DrawsWhatThePanelAndTheSelectionCallFor) {
  const DrawCase& c = GetParam();
  Arrange(c.before);
  const Drawn d = Draw();
  EXPECT_EQ(d.bands, c.expected.bands);
  EXPECT_EQ(d.hull, c.expected.hull);
  EXPECT_EQ(d.lasso > 0, c.expected.lasso > 0);
  EXPECT_EQ(d.points > 0, c.expected.points > 0);
  EXPECT_EQ(d.texts, c.expected.texts);
  // A null list and an empty one both count as no selection.
  EXPECT_EQ(Panel().selectedPoints && !Panel().selectedPoints->empty(), c.selection_kept);
}

const std::u16string kPanelMessage = u"Vistrel: Use only in the Composition panel";
const std::u16string kTransformMessage =
    u"Vistrel: Layer size must match Composition and use default transform values";

// The two inactive panels draw their message alone, yet keep the selection. Two points stay
// selected but get neither bands nor hull. A lasso hides both while the three points stay
// selected, and a frame without track points draws nothing at all, not even a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetDrawing,
    ::testing::Values(DrawCase{"ASelectedTarget", Before::kNothing, {9, 1, 0, 1, {}}},
                      DrawCase{"ALayerPanel", Before::kLayerPanel, {0, 0, 0, 0, {kPanelMessage}}},
                      DrawCase{"AScaledLayer", Before::kScaledLayer, {0, 0, 0, 0, {kTransformMessage}}},
                      DrawCase{"NoTrackPoints", Before::kNoTrackPoints, {0, 0, 0, 0, {}}, false},
                      DrawCase{"ALasso", Before::kLasso, {0, 0, 1, 1, {}}},
                      DrawCase{"TwoDimensions", Before::kTwoDimensions, {0, 0, 0, 1, {}}, false},
                      DrawCase{"TwoPoints", Before::kTwoPoints, {0, 0, 0, 1, {}}},
                      DrawCase{"AnotherFrame", Before::kAnotherFrame, {0, 0, 0, 1, {}}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
}  // namespace
}  // namespace vistrel::testing
