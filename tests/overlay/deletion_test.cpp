// Deleting track points and automatic deletion across time: which tracks a
// deletion marks and finds, what the delete action leaves in the panel and
// the parameter, how it fails, and the walk against its literal form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "lumora/LF_Constants.h"
#include "qel/analysis/effect/AutoDelete.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "tests/support/literal_auto_delete.h"
#include "tests/support/overlay_driver.h"

namespace vistrel::testing {
namespace {

namespace fx = qel::analysis::effect;
using fx::AutoDeleteSettings;
using fx::DeletedTrackPoints;
using fx::TrackPointKey;
using qel::analysis::AnalysisState;

// The walk as the delete action runs it: the new keys applied alone first.
// The literal walk must find the same keys.
std::set<TrackPointKey> Walk(AnalysisState& state, const AutoDeleteSettings& settings, std::int32_t frame,
                             const std::vector<std::uint32_t>& slots) {
  DeletedTrackPoints deleted;
  for (const std::uint32_t slot : slots) deleted.AddUserDeleted({frame, slot});
  state.ApplyDeletedTrackPoints(deleted);
  DeletedTrackPoints found, literal;
  fx::AutoDeleteAcrossTime(state, settings, frame, deleted, found);
  LiteralAutoDelete(state, settings, frame, deleted, literal);
  EXPECT_EQ(found.GetAutoDeleted(), literal.GetAutoDeleted());
  EXPECT_TRUE(found.GetUserDeleted().empty());
  return found.GetAutoDeleted();
}

class DeletionWalkTest : public ::testing::Test {
 protected:
  DeletionWalkTest() : table(0, 200, 200) {
    // The followed track: slot 0, frames 0..119, 2 pixels a frame to the right.
    table.Line(0, 0, 120, {100, 100}, {2, 0});
  }
  // A candidate starting at `frame` `offset` from the followed track and
  // moving `step` a frame for `length` frames.
  void Candidate(std::uint32_t slot, std::int32_t frame, fx::PointF offset, fx::PointF step = {2, 0},
                 std::int32_t length = 10) {
    table.Line(slot, frame, length, {100 + 2.0f * frame + offset.x, 100 + offset.y}, step);
  }
  std::set<TrackPointKey> Run(AutoDeleteSettings settings = {20, 1.0f, 30}, std::int32_t frame = 0) {
    table.Install(state);
    return Walk(state, settings, frame, {0});
  }

  TrackTableBuilder table;
  AnalysisState state{1920, 1080, 1, 1};
};

TEST_F(DeletionWalkTest, ACandidateMovingAlongsideIsFoundAtItsStart) {
  Candidate(5, 7, {3, 3});
  Candidate(6, 9, {0, 0}, {2.2f, 0.8f});  // 20 degrees off
  EXPECT_EQ(Run(), (std::set<TrackPointKey>{{7, 5}, {9, 6}}));
}

TEST_F(DeletionWalkTest, TheRadiusIsStrictAtItsEdge) {
  Candidate(5, 7, {3, 4});     // exactly 5
  Candidate(6, 9, {3, 3.9f});  // just inside
  EXPECT_EQ(Run({5, 1.0f, 30}), (std::set<TrackPointKey>{{9, 6}}));
}

TEST_F(DeletionWalkTest, TheHeadingToleranceIsStrict) {
  Candidate(5, 7, {1, 1}, {0, 2});       // 90 degrees
  Candidate(6, 9, {1, 1}, {0.1f, 2.0f});  // about 87 degrees
  EXPECT_EQ(Run({20, 1.0f, 90}), (std::set<TrackPointKey>{{9, 6}}));
  EXPECT_TRUE(Run({20, 1.0f, 0}).empty());  // tolerance 0 deletes nothing
}

TEST_F(DeletionWalkTest, MovingOnePixelOrLessIsNoMotion) {
  Candidate(5, 7, {1, 1}, {1.0f, 0});  // a candidate that moves exactly 1
  Candidate(6, 9, {1, 1}, {1.01f, 0});
  Candidate(7, 11, {1, 1}, {2, 0}, 1);  // ends where it starts
  EXPECT_EQ(Run(), (std::set<TrackPointKey>{{9, 6}}));
  // A followed track that moves 1 pixel from frame 30 to 31 finds nothing at 30.
  table.Line(0, 0, 31, {100, 100}, {2, 0}).Line(0, 31, 10, {161, 100}, {2, 0});
  table.SetCell(31, 0, {161, 100, 0, 0});
  Candidate(8, 30, {1, 1});
  Candidate(9, 32, {1, 1});
  const std::set<TrackPointKey> found = Run();
  EXPECT_EQ(found.count({30, 8}), 0u);
  EXPECT_EQ(found.count({32, 9}), 1u);
}

TEST_F(DeletionWalkTest, OnlyTheHundredNearestCandidatesAreTested) {
  // 120 candidates at frame 5, at distances 1..120 (spread over a circle's
  // worth of angles); the radius holds them all.
  for (std::uint32_t i = 0; i < 120; ++i) {
    const float d = 1.0f + static_cast<float>(i) * 0.1f;
    const float a = static_cast<float>(i) * 2.39996f;
    Candidate(10 + i, 5, {d * std::cos(a), d * std::sin(a)});
  }
  const std::set<TrackPointKey> found = Run({50, 1.0f, 30});
  ASSERT_EQ(found.size(), 100u);
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(found.count({5, 10 + i}), 1u) << i;
}

TEST_F(DeletionWalkTest, TwoFollowedTracksFindTheirCommonCandidateOnce) {
  table.Line(1, 0, 120, {100, 110}, {2, 0});
  Candidate(5, 7, {0, 5});
  table.Install(state);
  EXPECT_EQ(Walk(state, {20, 1.0f, 30}, 0, {0, 1}), (std::set<TrackPointKey>{{7, 5}}));
}

TEST_F(DeletionWalkTest, FoundTracksLeadToNoFurtherDeletions) {
  // Slot 5 is found at frame 7 and continues far to the right; a track
  // alongside it later, out of the followed track's reach, stays.
  table.Line(5, 7, 60, {100 + 14 + 3, 103}, {4, 0});
  table.Line(6, 30, 10, {100 + 14 + 3 + 4 * 23 + 1, 104}, {4, 0});
  EXPECT_EQ(Run(), (std::set<TrackPointKey>{{7, 5}}));
}

TEST_F(DeletionWalkTest, TheRadiusDecaysAndTheWalkEndsAtTwoPixels) {
  // 105 pixels at 95 % a frame stays above 2 for 78 frames: frame 78 is the
  // last examined, at a radius of about 2.03.
  Candidate(5, 78, {1.5f, 0});
  Candidate(6, 79, {1.0f, 0});
  EXPECT_EQ(Run({105, 0.95f, 30}), (std::set<TrackPointKey>{{78, 5}}));
  EXPECT_TRUE(Run({2.0f, 1.0f, 30}).empty());  // nothing above 2 pixels to start with
}

TEST_F(DeletionWalkTest, TheLastTwoFramesFindNothing) {
  TrackTableBuilder short_table(0, 10, 4);
  short_table.Line(0, 0, 10, {100, 100}, {2, 0});
  short_table.Line(1, 9, 1, {119, 101}, {2, 0});
  short_table.Line(2, 8, 2, {117, 101}, {2, 0});
  short_table.Install(state);
  EXPECT_TRUE(Walk(state, {20, 1.0f, 30}, 9, {0}).empty());  // frame 10 is not analysed
  EXPECT_TRUE(Walk(state, {20, 1.0f, 30}, 8, {0}).empty());  // frame 10 is needed to see 9 move
}

TEST_F(DeletionWalkTest, SlotsAndRowsOutsideTheTableReadNothing) {
  Candidate(5, 7, {3, 3});
  table.Install(state);
  DeletedTrackPoints deleted;
  deleted.AddUserDeleted({0, 0});
  deleted.AddUserDeleted({0, 5000});  // no such slot
  state.ApplyDeletedTrackPoints(deleted);
  DeletedTrackPoints found;
  fx::AutoDeleteAcrossTime(state, {20, 1.0f, 30}, 0, deleted, found);
  EXPECT_EQ(found.GetAutoDeleted(), (std::set<TrackPointKey>{{7, 5}}));

  // A vector shorter than its counts, and a first analysed frame before the
  // table: nothing is read.
  qel::analysis::AllFeatures features = state.GetFeatures();
  features.features = boost::make_shared<qel::analysis::FeatureTable>(features.features->begin(),
                                                                      features.features->end() - 7);
  state.SetFeatures(features);
  DeletedTrackPoints none;
  fx::AutoDeleteAcrossTime(state, {20, 1.0f, 30}, 0, deleted, none);
  LiteralAutoDelete(state, {20, 1.0f, 30}, 0, deleted, none);
  EXPECT_TRUE(none.GetAutoDeleted().empty());
  // Rows counted from a first analysed frame before the table's start run
  // past its end: the walk stops there.
  table.Install(state);
  state.SetFirstAnalyzedFrame(-50);
  Walk(state, {20, 1.0f, 30}, 0, {0});
}

TEST(DeletionAngle, DegreesBetweenVectorsAndTheFloorOnTheirLengths) {
  EXPECT_DOUBLE_EQ(fx::AngleBetweenDegrees(1, 0, 0, 1), 90.0);
  EXPECT_DOUBLE_EQ(fx::AngleBetweenDegrees(1, 0, -3, 0), 180.0);
  EXPECT_NEAR(fx::AngleBetweenDegrees(1, 0, 1, 1), 45.0, 1e-12);
  EXPECT_EQ(fx::AngleBetweenDegrees(1e-4, 0, 0, 1e-3), 0.0);  // lengths' product 1e-7
}

// Tables of tracks 10-300 frames long with gaps, slots reused at once or
// after a pause, random headings and speeds; random deletions, radii,
// decays and tolerances.
TEST(DeletionLiteral, TheWalkEqualsTheLiteralOneOnSeededTables) {
  std::size_t total_found = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const std::int32_t frames = 40 + static_cast<std::int32_t>(rng() % 120);
    const std::int32_t slots = 20 + static_cast<std::int32_t>(rng() % 60);
    TrackTableBuilder table(static_cast<std::int32_t>(rng() % 50), frames, slots);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::int32_t s = 0; s < slots; ++s) {
      std::int32_t f = table.Table().first_frame + static_cast<std::int32_t>(rng() % 5);
      while (f < table.Table().end_frame) {
        const std::int32_t length = 3 + static_cast<std::int32_t>(rng() % 40);
        const float heading = unit(rng) * 6.2832f;
        const float speed = unit(rng) < 0.1f ? 0.8f : 0.5f + unit(rng) * 6.0f;
        const fx::PointF from{200 + unit(rng) * 300, 200 + unit(rng) * 300};
        table.Line(static_cast<std::uint32_t>(s), f, length, from, {speed * std::cos(heading), speed * std::sin(heading)});
        f += length + (unit(rng) < 0.5f ? 0 : static_cast<std::int32_t>(rng() % 6));
      }
    }
    AnalysisState state(1920, 1080, 1, 1);
    table.Install(state);
    const std::int32_t frame = table.Table().first_frame + static_cast<std::int32_t>(rng() % (frames / 2));
    std::vector<std::uint32_t> deleted;
    for (int i = 0; i < 1 + static_cast<int>(rng() % 6); ++i) deleted.push_back(rng() % static_cast<std::uint32_t>(slots));
    const AutoDeleteSettings settings{20.0f + unit(rng) * 200.0f, 0.5f + unit(rng) * 0.5f, unit(rng) * 180.0f};
    SCOPED_TRACE("seed " + std::to_string(seed));
    total_found += Walk(state, settings, frame, deleted).size();
  }
  EXPECT_GT(total_found, 200u);  // the tables do exercise the walk
}

// --- The delete action through the simulated host.

class DeletionActionTest : public OverlayDriverTest {
 protected:
  explicit DeletionActionTest(bool experimental = false) : OverlayDriverTest(experimental) {
    TrackTableBuilder table(0, 30, 6);
    table.Line(0, 3, 10, {100, 100}, {2, 0});   // frames 3..12
    table.Line(1, 0, 30, {300, 300}, {1.5f, 0});
    table.Line(2, 14, 10, {127, 101}, {2, 0});  // starts after track 0 has ended
    table.Line(3, 8, 10, {111, 103}, {2, 0});   // starts beside track 0 at frame 8, same heading
    Install(table, 6);
  }
  void Select(std::int32_t x, std::int32_t y) {
    driver->AdjustCursor(*instance, x, y);
    driver->Click(*instance, x, y, 0);
    driver->Drag(*instance, x, y, true);
  }
  std::int32_t Status(std::int32_t frame, std::int32_t slot) {
    return State()->GetFeatures().features->at(static_cast<std::size_t>(frame) * 6 + slot).status;
  }
};

TEST_F(DeletionActionTest, OneKeyMarksTheWholeTrackAndAutoDeletionFindsItsNeighbour) {
  Select(106, 100);  // track 0 at frame 6
  host.GetSettings().strict = true;
  const auto r = driver->Key(*instance, 2);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(DeletedPoints()->GetUserDeleted(), (std::set<TrackPointKey>{{6, 0}}));
  EXPECT_EQ(DeletedPoints()->GetAutoDeleted(), (std::set<TrackPointKey>{{8, 3}}));
  EXPECT_EQ(Status(3, 0), -10);
  for (int f = 4; f <= 12; ++f) EXPECT_EQ(Status(f, 0), -11) << f;
  EXPECT_EQ(Status(8, 3), -10);
  EXPECT_EQ(Status(9, 3), -11);
  EXPECT_EQ(Status(14, 2), 1);
  EXPECT_EQ(State()->GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsApplied),
            DeletedPoints()->GetIdentifier());
  EXPECT_EQ(r.event_out_flags, LF_EventOut_HANDLED);
  EXPECT_EQ(r.out_flags & LF_OutFlag_REFRESH_UI, LF_OutFlag_REFRESH_UI);
  EXPECT_EQ(r.changed_params, (std::vector<std::int32_t>{20}));
  EXPECT_TRUE(r.unbalanced.empty());
  EXPECT_TRUE(host.GetLedger().Flags().empty());
}

TEST_F(DeletionActionTest, AfterwardsThePanelShowsTheChangedStateWithNothingSelected) {
  Select(106, 100);
  const auto before = Context()->uiData;
  const auto r = driver->Key(*instance, 35);
  EXPECT_EQ(Context()->selectedPoints, nullptr);
  EXPECT_EQ(Context()->hoveredPoints, nullptr);
  EXPECT_EQ(Context()->lastHoveredPoints, nullptr);
  ASSERT_NE(Context()->uiData, nullptr);
  EXPECT_NE(Context()->uiData, before);
  EXPECT_EQ(Context()->uiData->deletedPointsId, DeletedPoints()->GetIdentifier());
  ASSERT_FALSE(r.redraw_rects.empty());
  EXPECT_LE(r.redraw_rects[0].left, 106);
  EXPECT_GE(r.redraw_rects[0].right, 106);
}

TEST_F(DeletionActionTest, AKeyAlreadyHeldIsNotAddedTwice) {
  Select(106, 100);
  driver->Key(*instance, 2);
  DeletedPoints()->AddUserDeleted({7, 1});
  driver->SetFrame(*instance, 7);
  Select(310, 300);
  ASSERT_NE(Context()->selectedPoints, nullptr);
  driver->Key(*instance, 2);
  EXPECT_EQ(DeletedPoints()->GetUserDeleted(), (std::set<TrackPointKey>{{6, 0}, {7, 1}}));
}

TEST_F(DeletionActionTest, WithoutASelectionOrDuringALassoNothingIsRecorded) {
  EXPECT_EQ(driver->Key(*instance, 2).event_out_flags, 0);
  Select(106, 100);
  driver->Click(*instance, 500, 500, 0);
  driver->Drag(*instance, 520, 520, false);
  const auto r = driver->Key(*instance, 2);
  EXPECT_EQ(r.event_out_flags, 0);
  EXPECT_TRUE(r.changed_params.empty());
  EXPECT_TRUE(DeletedPoints()->IsEmpty());
  driver->Drag(*instance, 520, 520, true);
}

TEST_F(DeletionActionTest, AFailedRedrawStillHandsTheHostTheChangedValueAndUnlocksIt) {
  Select(106, 100);
  host.Injector().Fail("LF QX App Suite 6 fn8", 1, 7);
  const auto r = driver->Key(*instance, 2);
  EXPECT_EQ(r.error, 7);
  EXPECT_EQ(r.changed_params, (std::vector<std::int32_t>{20}));
  EXPECT_EQ(DeletedPoints()->GetUserDeleted().size(), 1u);
  EXPECT_TRUE(r.unbalanced.empty()) << r.unbalanced.front();
  EXPECT_TRUE(host.GetLedger().Flags().empty());
}

class DeletionSettingsTest : public DeletionActionTest {
 protected:
  DeletionSettingsTest() : DeletionActionTest(true) {}
};

TEST_F(DeletionSettingsTest, WithAutoDeletionOffOnlyTheSelectionIsRecorded) {
  driver->SetParam(*instance, 17, 0);
  Select(106, 100);
  driver->Key(*instance, 2);
  EXPECT_EQ(DeletedPoints()->GetUserDeleted().size(), 1u);
  EXPECT_TRUE(DeletedPoints()->GetAutoDeleted().empty());
  EXPECT_EQ(Status(8, 3), 1);
}

TEST_F(DeletionSettingsTest, AFailingWalkLeavesTheStateMarkedAsTheStoredValue) {
  DeletedPoints()->AddUserDeleted({20, 1});
  {
    DeletedTrackPoints applied = *DeletedPoints();
    State()->ApplyDeletedTrackPoints(applied);
  }
  const qel::analysis::FeatureTable marked = *State()->GetFeatures().features;
  Select(106, 100);
  host.Injector().Fail("checkout 58", 1, 9);  // the radius decay
  const auto r = driver->Key(*instance, 2);
  EXPECT_EQ(r.error, 9);
  EXPECT_EQ(DeletedPoints()->GetUserDeleted(), (std::set<TrackPointKey>{{20, 1}}));
  EXPECT_EQ(State()->GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsApplied),
            DeletedPoints()->GetIdentifier());
  const qel::analysis::FeatureTable& now = *State()->GetFeatures().features;
  ASSERT_EQ(now.size(), marked.size());
  for (std::size_t i = 0; i < now.size(); ++i) ASSERT_EQ(now[i].status, marked[i].status) << i;
  EXPECT_TRUE(r.unbalanced.empty());
}

}  // namespace
}  // namespace vistrel::testing
