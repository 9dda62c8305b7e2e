// The display snapshot: which cells it shows, when two snapshots show the
// same picture, the colours and markers it draws and the area it redraws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "qel/analysis/effect/AnalysisUIInvalidator.h"
#include "qel/analysis/effect/TrackPointColor.h"
#include "qel/analysis/effect/TrackPointMarker.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/experimental_parameters.h"

namespace vistrel::testing {
namespace {

namespace px = teskui::pennix;
using fx::ScreenPoint;

class SnapshotTest : public OverlayEffectTest {
 protected:
  // Rows for frames 100..104 of seven slots: 0 a track from row 0, 1 a track
  // starting at row 2, 3 a deleted track starting at row 2, 4 a deleted track
  // from row 1, 5 an empty cell of another negative code at row 2.
  static TrackTableBuilder StatusTable() {
    // The table has five rows and seven slots. Line takes the slot, first frame, number of frames,
    // start position, step per frame and whether the track is deleted, so slot 1 covers frames 102
    // and 103. Slots 2 and 6 are never written and stand for untouched cells.
    TrackTableBuilder table(100, 5, 7);
    table.Line(0, 100, 5, {10, 10}, {1, 0});
    table.Line(1, 102, 2, {20, 20}, {1, 0});
    table.Line(3, 102, 2, {30, 30}, {1, 0}, true);
    table.Line(4, 101, 3, {40, 40}, {1, 0}, true);
    table.SetCell(102, 5, {50, 50, -5, 0});
    return table;
  }

  // Builds a new snapshot for each call, so nothing cached carries over between frames. The frame
  // has to be set before Make. A null list comes back as an empty vector, so a test that must tell
  // the two apart reads the snapshot itself.
  std::vector<ScreenPoint> PointsAt(int32_t frame) {
    in.current_time = frame;
    auto effect_object = Make();
    const fx::AnalysisUIData snapshot(*effect_object);
    snapshot.UpdateScreenPoints(*effect_object);
    EXPECT_TRUE(snapshot.screenPointsValid);
    return snapshot.screenPoints ? *snapshot.screenPoints : std::vector<ScreenPoint>{};
  }
};

TEST_F(SnapshotTest, ShowsStartsAndContinuationsAndHidesDeletedAndEmptyCells) {
  Install(StatusTable(), 100);
  std::vector<ScreenPoint> first = PointsAt(100);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].id, 0u);
  EXPECT_FALSE(first[0].newTrack);  // a start on the first analysed frame is no new track

  const std::vector<ScreenPoint> later = PointsAt(102);
  ASSERT_EQ(later.size(), 2u);
  // Slot 0 has moved two steps of (1, 0) from (10, 10). It is a continuation here, so its
  // new-track flag is off, while slot 1 starts on this very row and has it on. Slots 3, 4 and 5
  // have cells on this row but give no point.
  EXPECT_EQ(later[0], (ScreenPoint{12, 10, 1.0, 0, 0, false, false}));
  EXPECT_EQ(later[1], (ScreenPoint{20, 20, 1.0, 1, 1, true, false}));
}

TEST_F(SnapshotTest, ADeletedStartShowsOnlyWhenShownAndAutoDeleted) {
  const ScopedExperimentalParameters experimental;
  Install(StatusTable(), 102);
  EXPECT_EQ(PointsAt(102).size(), 2u);  // switch off

  Param(56).u.checkbox.value = 1;  // "Show Auto-deleted points"
  // The key is the frame and the slot of the deleted start. Being in the user's set does not make
  // the point visible, even with the checkbox on.
  DeletedValue().AddUserDeleted({102, 3});
  EXPECT_EQ(PointsAt(102).size(), 2u);  // in the user set only

  DeletedValue().AddAutoDeleted({102, 3});
  const std::vector<ScreenPoint> shown = PointsAt(102);
  ASSERT_EQ(shown.size(), 3u);
  // The point starts on this row, yet it is flagged as auto-deleted and not as a new track. It is
  // still in the user's set as well, which does not hide it.
  EXPECT_EQ(shown[2], (ScreenPoint{30, 30, 1.0, 3, 3, false, true}));
  EXPECT_TRUE(PointsAt(103).size() == 2u);  // a continuation is never shown
}

TEST_F(SnapshotTest, AFrameOfDeletedContinuationsIsEmptyNotNull) {
  TrackTableBuilder table(0, 3, 2);
  table.Line(0, 0, 3, {1, 1}, {1, 1}, true).Line(1, 0, 3, {5, 5}, {1, 1}, true);
  Install(table, 1);
  auto effect_object = Make();
  const fx::AnalysisUIData snapshot(*effect_object);
  snapshot.UpdateScreenPoints(*effect_object);
  // The row exists and was read, so the list is present but has no entries. Null is kept for cases
  // such as a missing state or a frame outside the table.
  ASSERT_NE(snapshot.screenPoints, nullptr);
  EXPECT_TRUE(snapshot.screenPoints->empty());
}

TEST_F(SnapshotTest, NoStateOrAFrameOutsideTheTableShowsNothing) {
  auto without_state = Make();
  const fx::AnalysisUIData empty(*without_state);
  EXPECT_EQ(empty.GetScreenPointsByDistance(*without_state, {1, 1}, {0, 0}), nullptr);
  EXPECT_EQ(empty.frame, 0);
  EXPECT_EQ(empty.width, 1);

  // The table covers frames 100 to 104, so 105 is the first frame past its end.
  Install(StatusTable(), 105);
  auto outside = Make();
  const fx::AnalysisUIData after_the_end(*outside);
  EXPECT_EQ(after_the_end.GetScreenPointsByDistance(*outside, {1, 1}, {0, 0}), nullptr);
  const fx::AnalysisUIData again(*outside);
  EXPECT_TRUE(after_the_end == again);
}

TEST_F(SnapshotTest, ATableThatDisagreesWithItsCountsShowsNothing) {
  qel::analysis::AnalysisState* state = Install(StatusTable(), 102);
  qel::analysis::AllFeatures features = state->GetFeatures();
  // One cell fewer than rows times slots, 34 instead of 35, while the counts stored beside the
  // table stay as they were. The last row could then no longer be read in full.
  features.features = boost::make_shared<qel::analysis::FeatureTable>(features.features->begin(),
                                                                      features.features->end() - 1);
  state->SetFeatures(features);
  EXPECT_TRUE(PointsAt(102).empty());
  // First analysed frame before the table's start: the row would be past it.
  StatusTable().Install(*state);
  // Frame 104 now maps to row 104 - 90 = 14, but the table has only rows 0 to 4.
  state->SetFirstAnalyzedFrame(90);
  EXPECT_TRUE(PointsAt(104).empty());
}

// One field changed at a time: every field of the picture makes the
// snapshots differ; only a new point size can be taken over in place.
TEST_F(SnapshotTest, EqualityAndUpdateOneFieldAtATime) {
  Install(StatusTable(), 102);
  auto effect_object = Make();
  const fx::AnalysisUIData base(*effect_object);
  // One row of the table below: the name for failure messages, the edit to make, and whether
  // UpdateFrom should accept it. The lambdas capture nothing, which is what lets them convert to
  // plain function pointers. A field added to the picture needs a row here.
  struct Change {
    const char* field;
    void (*apply)(fx::AnalysisUIData&);
    bool updatable;
  };
  const Change changes[] = {
      {"frame", [](fx::AnalysisUIData& d) { d.frame += 1; }, false},
      {"width", [](fx::AnalysisUIData& d) { d.width += 1; }, false},
      {"height", [](fx::AnalysisUIData& d) { d.height += 1; }, false},
      {"pixelAspect", [](fx::AnalysisUIData& d) { d.pixelAspect = 2.0; }, false},
      {"trackPointSize", [](fx::AnalysisUIData& d) { d.trackPointSize = 1.5; }, true},
      {"contentHash", [](fx::AnalysisUIData& d) { d.contentHash.h1 ^= 1; }, false},
      {"deletedPointsId", [](fx::AnalysisUIData& d) { d.deletedPointsId.Data4[7] ^= 1; }, false},
      {"showAutoDeleted", [](fx::AnalysisUIData& d) { d.showAutoDeleted = !d.showAutoDeleted; }, false},
  };
  for (const Change& change : changes) {
    fx::AnalysisUIData fresh = base;
    change.apply(fresh);
    EXPECT_FALSE(base == fresh) << change.field;
    EXPECT_TRUE(base != fresh) << change.field;
    // A second copy, because UpdateFrom may write to the snapshot it is called on and base has to
    // stay unchanged for the next row.
    fx::AnalysisUIData cached = base;
    EXPECT_EQ(cached.UpdateFrom(fresh, *effect_object), change.updatable) << change.field;
  }
  fx::AnalysisUIData menu_open = base;
  menu_open.contextMenuDepth = 1;
  EXPECT_TRUE(base == menu_open);  // the menu counter is not part of the picture
}

TEST_F(SnapshotTest, ANewPointSizeUpdatesTheCachedSnapshotAndKeepsTheSelection) {
  Install(StatusTable(), 102);
  fx::AnalysisUIContext& context = Context();
  const auto first = context.GetUIData(*Make());
  first->UpdateScreenPoints(*Make());
  fx::AnalysisUIContext::SetPoints({Pt(20, 20, 1)}, context.selectedPoints);
  // Compared as a difference later, so resets made while the fixture was being set up do not
  // count.
  const int resets = Overlay().state_resets;

  Overlay().track_point_size = 2.0;
  const auto second = context.GetUIData(*Make());
  // The same object is handed out again, which is why the selection survives: its points belong to
  // a snapshot that was updated and not replaced.
  EXPECT_EQ(second, first);
  ASSERT_NE(context.selectedPoints, nullptr);
  EXPECT_EQ(Overlay().state_resets, resets);
  ASSERT_NE(second->screenPoints, nullptr);
  // No second UpdateScreenPoints is called, so the list built at size 1 must have been resized by
  // the update itself.
  for (const ScreenPoint& p : *second->screenPoints) EXPECT_EQ(p.size, 2.0);
}

TEST_F(SnapshotTest, AnotherFrameDropsHoverAndSelectionOnceAndKeepsTheBand) {
  Install(StatusTable(), 102);
  fx::AnalysisUIContext& context = Context();
  // Holding this pointer keeps the old snapshot alive, so the new one cannot be given the same
  // address and pass for it in the comparison below.
  const auto first = context.GetUIData(*Make());
  fx::AnalysisUIContext::SetPoints({Pt(20, 20, 1)}, context.selectedPoints);
  fx::AnalysisUIContext::SetPoints({Pt(12, 10, 0)}, context.hoveredPoints);
  fx::AnalysisUIContext::SetPoints({Pt(12, 10, 0)}, context.lastHoveredPoints);
  fx::AnalysisUIContext::SetPoints({Pt(30, 30, 3)}, context.bandPoints);
  const int resets = Overlay().state_resets;

  in.current_time = 103;
  const auto second = context.GetUIData(*Make());
  EXPECT_NE(second, first);
  EXPECT_EQ(context.selectedPoints, nullptr);
  EXPECT_EQ(context.hoveredPoints, nullptr);
  EXPECT_EQ(context.lastHoveredPoints, nullptr);
  // Hover, last hover and selection are dropped with the old frame, but the band is left alone by
  // the change of snapshot.
  EXPECT_NE(context.bandPoints, nullptr);
  EXPECT_EQ(Overlay().state_resets, resets + 1);
  EXPECT_EQ(context.uiDataTime, 103);
  EXPECT_EQ(context.uiDataTimeScale, 25u);
}

TEST(SnapshotColors, HuesAreFixedByTheIdsLowBitsAndAvoidTheHighlight) {
  EXPECT_NEAR(fx::TrackPointHue(0, false), 226.167, 1e-3);
  EXPECT_NEAR(fx::TrackPointHue(1, false), 309.25, 1e-3);
  EXPECT_NEAR(fx::TrackPointHue(2, false), 124.667, 1e-3);
  EXPECT_NEAR(fx::TrackPointHue(7, false), 290.833, 1e-3);
  EXPECT_EQ(fx::TrackPointHue(7, true), 60.0);
  // The id is 2^32 + 1, whose low 32 bits are 1, so it must share the hue of id 1.
  const ScreenPoint far_id = Pt(0, 0, (std::uint64_t{1} << 32) + 1);
  EXPECT_EQ(fx::TrackPointHue(fx::LowId(far_id), false), fx::TrackPointHue(1, false));
  for (std::uint32_t id = 0; id < 100000; ++id) {
    const double h = fx::TrackPointHue(id, false);
    // The gap reaches 30 degrees to either side of the highlight's hue of 60. Its lower end, 30,
    // may be used; its upper end, 90, may not.
    ASSERT_FALSE(h > 30.0 && h <= 90.0) << "id " << id << " hue " << h;
  }
}

// A global, because the callback is a plain function pointer with nowhere to carry the test's own
// data.
LF_PixelHLS g_last_hls{};
// Stands in for the host's conversion: it keeps the request and answers with one fixed colour,
// alpha first. Requests and the handling of the answer can then be checked separately, without
// depending on real colour arithmetic.
LF_Err RecordHls(LF_EffectRef, const LF_PixelHLS* hls, LF_Pixel8* rgb) {
  g_last_hls = *hls;
  *rgb = {255, 100, 150, 200};
  return 0;
}

TEST(SnapshotColors, TheHostConvertsHueLightnessAndSaturationInFixedPoint) {
  LF_UtilityCallbacks utils{};
  utils.hls_to_rgb = &RecordHls;
  LF_InData in{};
  in.utils = &utils;
  const fx::TrackPointColors plain = fx::TrackPointColor(&in, 0, false);
  // Values are 16.16 fixed point, rounded to nearest. The hue of about 226.1667 degrees times
  // 65536 gives 14822059, lightness 0.6 gives 39321.6 and so 0x999A, and full saturation is
  // 0x10000.
  EXPECT_EQ(g_last_hls.hue, 14822059);
  EXPECT_EQ(g_last_hls.lightness, 0x999A);
  EXPECT_EQ(g_last_hls.saturation, 0x10000);
  EXPECT_EQ(plain.fill, (px::Color{100 / 255.0f, 150 / 255.0f, 200 / 255.0f, 1.0f}));
  // The plain outline is the fill darkened to 60 percent, with its own alpha of 0.65.
  EXPECT_FLOAT_EQ(plain.outline.red, 100 / 255.0f * 0.6f);
  EXPECT_FLOAT_EQ(plain.outline.blue, 200 / 255.0f * 0.6f);
  EXPECT_FLOAT_EQ(plain.outline.alpha, 0.65f);
  const fx::TrackPointColors lit = fx::TrackPointColor(&in, 0, true);
  EXPECT_EQ(g_last_hls.hue, 60 * 65536);
  // The highlighted outline goes the other way, halfway from the fill to white: green 0.588
  // becomes 0.794.
  EXPECT_FLOAT_EQ(lit.outline.green, 150 / 255.0f + (1 - 150 / 255.0f) * 0.5f);
}

TEST(SnapshotColors, ThreadsAgreeAndTheRunTimesGeneratorIsLeftAlone) {
  std::srand(1234);
  // The first value after the seed. Seeding again and drawing only after 5000 hues must give it
  // once more, so computing a hue may neither draw from the generator nor reseed it.
  const int expected_next = std::rand();
  std::srand(1234);
  std::vector<double> single(5000);
  for (std::uint32_t id = 0; id < single.size(); ++id) single[id] = fx::TrackPointHue(id, false);
  EXPECT_EQ(std::rand(), expected_next);

  // All vectors have their full size before any thread starts, and each thread writes only to its
  // own. The references stay valid and the results are not shared.
  std::vector<std::vector<double>> per_thread(8, std::vector<double>(single.size()));
  std::vector<std::thread> threads;
  for (auto& hues : per_thread) {
    threads.emplace_back([&hues] {
      for (std::uint32_t round = 0; round < 4; ++round) {
        for (std::uint32_t id = 0; id < hues.size(); ++id) hues[id] = fx::TrackPointHue(id, false);
      }
    });
  }
  // Joining first makes the threads' writes visible and complete before they are compared.
  for (std::thread& t : threads) t.join();
  for (const auto& hues : per_thread) EXPECT_EQ(hues, single);
}

// --- Markers as the recording surface sees them.

class SnapshotMarkerTest : public SnapshotTest {
 protected:
  // One point of slot 1 at (100, 50) drawn with the given roles.
  void DrawOne(bool selected, bool hovered, bool auto_deleted = false, double size = 1.0) {
    // The table gives the effect a state with two slots, enough for slot 1, but the point itself
    // is supplied by hand below.
    Install(TrackTableBuilder(0, 1, 2), 0);
    auto effect_object = Make();
    fx::AnalysisUIData snapshot(*effect_object);
    snapshot.screenPoints =
        std::make_shared<const fx::ScreenPointVector>(fx::ScreenPointVector{{100, 50, size, 1, 1, false, auto_deleted}});
    // Marks the handmade list as current, so that it is the one to be drawn.
    snapshot.screenPointsValid = true;
    px::Pennix drawer = Drawer();
    // Roles are passed as sets of ids, so {1} matches the point by its id, and an empty set leaves
    // the role off.
    snapshot.Draw(*effect_object, {1.0f, 1.0f}, selected ? fx::PointIdSet{1} : fx::PointIdSet{},
                  hovered ? fx::PointIdSet{1} : fx::PointIdSet{}, false, &drawer);
  }

  // The farthest end point of the path's pieces from `c`.
  static float Farthest(const px::RecordedOp& op, px::Point c) {
    float far = 0;
    for (const auto& e : op.geometry) {
      if (e.verb == px::PathVerb::kClose) continue;
      // A cubic's end point is its third point; the first two are control points, which lie off
      // the curve and would overstate the radius. Close pieces have no point of their own and are
      // skipped.
      const px::Point end = e.verb == px::PathVerb::kCubic ? e.pt[2] : e.pt[0];
      far = std::max(far, std::hypot(end.x - c.x, end.y - c.y));
    }
    return far;
  }
};

TEST_F(SnapshotMarkerTest, AnOrdinaryPointIsAThinXOnAWideHalo) {
  DrawOne(false, false);
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  // The halo is recorded first, so it lies beneath the X. It is wider and also longer, by 0.5 per
  // axis at both ends of an arm.
  EXPECT_FLOAT_EQ(strokes[0].pen_width, 3.0f);
  EXPECT_FLOAT_EQ(strokes[0].color.alpha, 0.65f);
  // Four separate arms, each a move and a line from the outer end to the inner one, which leaves
  // the centre open.
  ASSERT_EQ(strokes[0].geometry.size(), 8u);
  EXPECT_EQ(strokes[0].geometry[0].pt[0], (px::Point{96.5f, 46.5f}));  // outer end 3.5
  EXPECT_EQ(strokes[0].geometry[1].pt[0], (px::Point{99.25f, 49.25f}));  // inner end 0.75
  EXPECT_FLOAT_EQ(strokes[1].pen_width, 1.1f);
  EXPECT_FLOAT_EQ(strokes[1].color.alpha, 1.0f);
  EXPECT_EQ(strokes[1].geometry[0].pt[0], (px::Point{97.0f, 47.0f}));
  EXPECT_EQ(strokes[1].geometry[1].pt[0], (px::Point{98.75f, 48.75f}));
  EXPECT_EQ(Ops(px::RecordedKind::kPushState).size(), 1u);
  EXPECT_EQ(Ops(px::RecordedKind::kPopState).size(), 1u);
}

TEST_F(SnapshotMarkerTest, ASelectedPointIsACircleAndAWideX) {
  DrawOne(true, false);
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  // Only the ends of the curve pieces are measured. They lie on the circle, so the farthest is at
  // its radius, 4.5.
  EXPECT_NEAR(Farthest(strokes[0], {100, 50}), 4.5f, 0.01f);
  EXPECT_FLOAT_EQ(strokes[0].color.alpha, 0.75f);
  EXPECT_FLOAT_EQ(strokes[1].pen_width, 3.0f);
  EXPECT_EQ(strokes[1].geometry[0].pt[0], (px::Point{96.5f, 46.5f}));
  EXPECT_FLOAT_EQ(strokes[1].color.alpha, 0.75f);
}

TEST_F(SnapshotMarkerTest, SelectedAndHoveredIsWhiteOnTheHighlightsYellow) {
  DrawOne(true, true);
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  // The highlight's hue does not depend on the id, and the expected colour is taken from the same
  // function the drawing is meant to use. Only the alpha differs, 0.75 instead of 1.
  const px::Color yellow = fx::TrackPointColor(&in, 1, true).fill;
  EXPECT_EQ(strokes[0].color, (px::Color{yellow.red, yellow.green, yellow.blue, 0.75f}));
  EXPECT_EQ(strokes[1].color, (px::Color{1, 1, 1, 0.9f}));
}

TEST_F(SnapshotMarkerTest, AnAutoDeletedPointIsBlackAndKeepsItsLookWhenHovered) {
  DrawOne(false, true, true);
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  // Being hovered changes neither colour here: auto-deleted takes precedence, and both strokes
  // stay black.
  EXPECT_EQ(strokes[0].color, (px::Color{0, 0, 0, 0.75f}));
  EXPECT_EQ(strokes[1].color, (px::Color{0, 0, 0, 1.0f}));
}

TEST_F(SnapshotMarkerTest, SizeZeroDrawsNothing) {
  DrawOne(false, false, false, 0.0);
  EXPECT_TRUE(Ops(px::RecordedKind::kStroke).empty());
  const fx::FloatRect box = fx::ScreenPointMarkerBox(Pt(100, 50, 1, 0.0), {1, 1});
  EXPECT_EQ(box.width, 0.0f);
}

TEST_F(SnapshotMarkerTest, NonSquarePixelsNarrowTheMarkerAboutItsCentre) {
  px::Pennix drawer = Drawer();
  fx::DrawTrackPointMarker(false, {100, 50}, 2.0, fx::kMarkerRadii, {1, 1}, fx::kMarkerStrokeWidths, {1, 0, 0, 1},
                           {0, 0, 0, 1}, &drawer);
  const auto transforms = Ops(px::RecordedKind::kTransform);
  ASSERT_EQ(transforms.size(), 1u);
  // A pixel aspect of 2 halves the horizontal scale. Scaling about the marker's own position keeps
  // its centre at (100, 50); scaling about the origin would move it to x = 50.
  EXPECT_EQ(transforms[0].transform, px::Affine::ScalingAbout(0.5, 1.0, {100, 50}));
  const auto strokes = Ops(px::RecordedKind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  // Recorded geometry already has the transform applied: x is 100 - 3.5 * 0.5 = 98.25, while y
  // keeps the full 3.5.
  EXPECT_EQ(strokes[0].geometry[0].pt[0], (px::Point{98.25f, 46.5f}));  // 3.5 across becomes 1.75
}

TEST_F(SnapshotMarkerTest, AMarkerOutsideTheClipPushesNothing) {
  px::Pennix drawer = Drawer();
  fx::DrawTrackPointMarker(true, {-50, 3000}, 1.0, fx::kMarkerRadii, {1, 1}, fx::kMarkerStrokeWidths, {1, 0, 0, 1},
                           {0, 0, 0, 1}, &drawer);
  const auto tests = Ops(px::RecordedKind::kClipBoundsTest);
  ASSERT_EQ(tests.size(), 1u);
  // The tested box reaches 6 to each side of the centre, hence a width of 12 and a right edge at
  // -44, still left of the panel. The test comes before any state is pushed, so a rejected marker
  // has nothing to pop.
  EXPECT_EQ(tests[0].values[0], -56);  // floor(-50 - 6)
  EXPECT_EQ(tests[0].values[2], 12);
  EXPECT_TRUE(Ops(px::RecordedKind::kPushState).empty());
  EXPECT_TRUE(Ops(px::RecordedKind::kStroke).empty());
}

TEST_F(SnapshotMarkerTest, FarOffOrUndefinedPositionsSaturateOrGiveAnEmptyBox) {
  // Both horizontal edges lie beyond the int32 range and clamp to the same limit, which leaves a
  // width of 0. The vertical edges do the same at the lower limit.
  EXPECT_EQ(fx::IntRectFromFloatRect({3e9f, -3e9f, 10, 10}), (fx::PixelRect{INT32_MAX, INT32_MIN, 0, 0}));
  EXPECT_EQ(fx::IntRectFromFloatRect({-3e9f, -3e9f, 6e9f, 6e9f}),
            (fx::PixelRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  EXPECT_EQ(fx::IntRectFromFloatRect({NAN, 0, 10, 10}), fx::PixelRect{});
  // The rectangle grows outwards to whole pixels: 1.5 to 4.5 becomes 1 to 5, a width of 4, and
  // -2.25 to -1.25 becomes -3 to -1, a height of 2.
  EXPECT_EQ(fx::IntRectFromFloatRect({1.5f, -2.25f, 3.0f, 1.0f}), (fx::PixelRect{1, -3, 4, 2}));
  px::Pennix drawer = Drawer();
  fx::DrawTrackPointMarker(false, {NAN, 5}, 1.0, fx::kMarkerRadii, {1, 1}, fx::kMarkerStrokeWidths, {1, 0, 0, 1},
                           {0, 0, 0, 1}, &drawer);
  EXPECT_TRUE(Ops(px::RecordedKind::kStroke).empty());
}

TEST_F(SnapshotTest, TheRedrawAreaUnitesTheMarkerBoxesAtThePanelScale) {
  zoom = 2.0;
  auto effect_object = Make();
  fx::InvalidateScreenPointsArea(&in, &out, {Pt(10, 10, 0), Pt(50, 20, 1)}, event);
  ASSERT_EQ(host.Trace().redraw_rects.size(), 1u);
  const LF_Rect r = host.Trace().redraw_rects[0];
  // At zoom 2 the centres are (20, 20) and (100, 40), and each box reaches 6 * 2 = 12 around them.
  // The union runs from 20 - 12 = 8 to 100 + 12 = 112 across, and from 8 to 40 + 12 = 52 down.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{8, 8, 112, 52}));
  // A point of size 0 has an empty box and is left out of the union.
  host.Trace().redraw_rects.clear();
  fx::InvalidateScreenPointsArea(&in, &out, {Pt(10, 10, 0, 0.0)}, event);
  EXPECT_TRUE(host.Trace().redraw_rects.empty());
}

TEST_F(SnapshotTest, ClosingDestroysTheDerivedContextOnce) {
  // Asking for the context first makes sure there is one to destroy.
  Context();
  event.event_type = LF_Event_CLOSE_CONTEXT;
  Make()->CloseContext();
  EXPECT_EQ(Overlay().contexts_destroyed, 1);
  EXPECT_EQ(context_record.plugin_data, nullptr);
  // The first close cleared plugin_data, so a repeated close finds nothing to destroy and the
  // count stays at 1.
  Make()->CloseContext();
  EXPECT_EQ(Overlay().contexts_destroyed, 1);
}

}  // namespace
}  // namespace vistrel::testing
