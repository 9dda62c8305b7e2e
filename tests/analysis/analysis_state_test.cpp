/*
 * Checks how AnalysisState rewrites track statuses from a set of deleted points, along with its
 * analysed range, identifiers, solving status, estimate, frame rate and job input coverage. Tables
 * are flat vectors stored row by row, so a cell is at row * slots + slot, and a key's row is its
 * frame minus the first analysed frame. The rewrite is checked on a small table with the expected
 * statuses written out, and on random and large tables against ReferenceApply, a plain model of
 * the same rules. The state gets its table and first analysed frame before ApplyDeletedTrackPoints
 * runs.
 */
#include "qel/analysis/src/AnalysisState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/analysis/src/FrameRanges.h"

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;
using effect::DeletedTrackPoints;

// Counts change notifications, so a test can tell a call that marks the state as changed from one
// that just stores a value. The override forwards to the base class, so the normal behaviour is
// kept.
class CountingState final : public AnalysisState {
 public:
  CountingState() : AnalysisState(640, 480, 1, 1) {}
  void MarkChanged() override {
    ++changes;
    AnalysisState::MarkChanged();
  }
  int changes = 0;
};

// Statuses of 6 rows x 3 slots, first analysed frame 100.
//   slot 0: a track of 5 rows starting at row 0 with status 5, then empty;
//   slot 1: empty at rows 0-1, track from row 2 (start 1) for 2 rows, empty, a new track at row 5;
//   slot 2: a track already deleted (rows 1-3), then empty.
const std::vector<std::int32_t> kFixture = {
    5,  -1, -1,   //
    0,  -1, -10,  //
    0,  1,  -11,  //
    0,  0,  -11,  //
    0,  -1, -1,   //
    -1, 2,  -1,
};
// Row r of the fixture is frame 100 + r, so a key such as {102, 0} lands on row 2, index 6 of the
// vector.
constexpr std::int32_t kFirstFrame = 100;

// Builds a new vector on each call, so one test's rewrite cannot reach another's table. x and the
// fourth field hold the cell's index, which exposes a cell that was moved or overwritten.
AllFeatures FixtureTable() {
  AllFeatures table;
  table.NumFrames = 6;
  table.NumFeatures = 3;
  table.StartFrame = kFirstFrame;
  table.features = boost::make_shared<FeatureTable>();
  for (std::size_t i = 0; i < kFixture.size(); ++i) {
    table.features->push_back(Cell{static_cast<float>(i), 1.0f, kFixture[i], static_cast<std::int32_t>(i)});
  }
  return table;
}

std::vector<std::int32_t> Statuses(const AnalysisState& state) {
  std::vector<std::int32_t> statuses;
  for (const Cell& cell : *state.GetFeatures().features) statuses.push_back(cell.status);
  return statuses;
}

struct ApplyCase {
  const char* name;
  std::vector<effect::TrackPointKey> user;
  std::vector<effect::TrackPointKey> automatic;
  std::vector<std::int32_t> expected;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }
};

class ApplyDeletedTrackPoints : public testing::TestWithParam<ApplyCase> {};

// The rewrite works in both directions. Tracks reached by a key get -10 at the start and -11 on
// continuations; in the other tracks -10 goes back to 1 and -11 to 0. Empty cells keep -1.
TEST_P(ApplyDeletedTrackPoints, RewritesWholeTracks) {
  const ApplyCase& c = GetParam();
  AnalysisState state(640, 480, 1, 1);
  state.SetFeatures(FixtureTable());
  state.SetFirstAnalyzedFrame(kFirstFrame);
  DeletedTrackPoints points;
  for (auto key : c.user) points.AddUserDeleted(key);
  for (auto key : c.automatic) points.AddAutoDeleted(key);
  state.ApplyDeletedTrackPoints(points);
  EXPECT_EQ(Statuses(state), c.expected);
  // Recorded even when no key reaches a track, as in NoStartBeforeKey.
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsApplied), points.GetIdentifier());
  // Positions and fourth fields are untouched.
  for (std::size_t i = 0; i < kFixture.size(); ++i) {
    EXPECT_EQ((*state.GetFeatures().features)[i].x, static_cast<float>(i));
    EXPECT_EQ((*state.GetFeatures().features)[i].fourth, static_cast<std::int32_t>(i));
  }
}

// Read each expected list three values at a time. In BothSetsAndLaterTrack, {105, 1} is row 5,
// where a track starts with 2, so that cell becomes -10 while the track at rows 2 and 3 of the
// same slot keeps 1 and 0. In OutOfRangeKeysDoNothing, frame -2147483647 minus 100 does not fit in
// 32 bits, and slot 4000000000 would be negative as a signed 32-bit number, so the range checks
// must hold for such extremes too.
INSTANTIATE_TEST_SUITE_P(
    Fixture, ApplyDeletedTrackPoints,
    testing::Values(
        // A middle point deletes its whole track; the restored slot-2 start becomes 1.
        ApplyCase{"MiddlePointDeletesTrack", {{102, 0}}, {},
                  {-10, -1, -1, -11, -1, 1, -11, 1, 0, -11, 0, 0, -11, -1, -1, -1, 2, -1}},
        // Deleting and restoring gives 1 where the start was 5.
        ApplyCase{"EmptyValueRestoresAll", {}, {},
                  {5, -1, -1, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1, -1, 2, -1}},
        // A key on an empty cell walks back to the track before it.
        ApplyCase{"KeyOnEmptyCellWalksBack", {}, {{104, 1}},
                  {5, -1, -1, 0, -1, 1, 0, -10, 0, 0, -11, 0, 0, -1, -1, -1, 2, -1}},
        // Keeping slot 2 deleted: a key anywhere in it.
        ApplyCase{"DeletedTrackStaysDeleted", {{103, 2}}, {},
                  {5, -1, -1, 0, -1, -10, 0, 1, -11, 0, 0, -11, 0, -1, -1, -1, 2, -1}},
        // No start at or before the key: nothing happens in that slot.
        ApplyCase{"NoStartBeforeKey", {{101, 1}}, {},
                  {5, -1, -1, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1, -1, 2, -1}},
        // Outside the frames, or past the slots: ignored.
        ApplyCase{"OutOfRangeKeysDoNothing", {{99, 0}, {106, 0}, {102, 3}, {-2147483647, 0}}, {{102, 4000000000u}},
                  {5, -1, -1, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1, -1, 2, -1}},
        // The same key in both sets, and a key at a later track's start.
        ApplyCase{"BothSetsAndLaterTrack", {{105, 1}, {100, 0}}, {{100, 0}},
                  {-10, -1, -1, -11, -1, 1, -11, 1, 0, -11, 0, 0, -11, -1, -1, -1, -10, -1}}),
    [](const testing::TestParamInfo<ApplyCase>& param_info) { return std::string(param_info.param.name); });

TEST(AnalysisState, ApplyInstallsANewVectorWhileAnotherHolderHasTheOld) {
  AnalysisState state(640, 480, 1, 1);
  state.SetFeatures(FixtureTable());
  state.SetFirstAnalyzedFrame(kFirstFrame);
  // This second reference makes the vector shared, so the rewrite must go into a copy: the state's
  // pointer changes while the old vector keeps its 18 statuses.
  const boost::shared_ptr<FeatureTable> solve_holder = state.GetFeatures().features;
  DeletedTrackPoints points;
  points.AddUserDeleted({100, 0});
  state.ApplyDeletedTrackPoints(points);
  EXPECT_NE(state.GetFeatures().features, solve_holder);
  for (std::size_t i = 0; i < kFixture.size(); ++i) EXPECT_EQ((*solve_holder)[i].status, kFixture[i]);
  EXPECT_EQ(Statuses(state)[0], -10);
  EXPECT_EQ(state.GetFeatures().NumFrames, 6);
}

TEST(AnalysisState, ApplyLeavesATableWhoseVectorDisagreesWithItsCounts) {
  AnalysisState state(640, 480, 1, 1);
  AllFeatures table = FixtureTable();
  // 7 rows of 3 slots would need 21 cells and the vector has 18. A rewrite that went by the counts
  // would run past its end, so the statuses are left alone, yet the identifier is still recorded.
  table.NumFrames = 7;  // one row more than the vector holds
  state.SetFeatures(table);
  state.SetFirstAnalyzedFrame(kFirstFrame);
  DeletedTrackPoints points;
  points.AddUserDeleted({106, 0});
  points.AddUserDeleted({100, 0});
  state.ApplyDeletedTrackPoints(points);
  EXPECT_EQ(Statuses(state), kFixture);
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsApplied), points.GetIdentifier());
}

TEST(AnalysisState, TwoStartFramesStayInBounds) {
  // The table says it starts at 50, key rows count from 100: keys of frames
  // 50-55 pass the analysed test but only rows in [0, 6) are used.
  AnalysisState state(640, 480, 1, 1);
  AllFeatures table = FixtureTable();
  table.StartFrame = 50;
  state.SetFeatures(table);
  state.SetFirstAnalyzedFrame(kFirstFrame);
  DeletedTrackPoints points;
  // Frame 52 is inside the table's range of 50 to 55, but its row is 52 - 100 = -48, so the row
  // check drops it.
  points.AddUserDeleted({52, 0});
  // Frame 102 would be row 2, but it lies outside 50 to 55, so the range check drops it.
  points.AddUserDeleted({102, 0});
  state.ApplyDeletedTrackPoints(points);
  // Neither key reaches a row, so every track is restored.
  EXPECT_EQ(Statuses(state), (std::vector<std::int32_t>{5, -1, -1, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1, -1, 2, -1}));
}

TEST(AnalysisState, AnalysedRangeExcludesStartPlusCount) {
  AnalysisState state(640, 480, 1, 1);
  EXPECT_FALSE(state.IsFrameAnalyzed(0));
  state.SetFeatures(FixtureTable());
  EXPECT_FALSE(state.IsFrameAnalyzed(kFirstFrame - 1));
  EXPECT_TRUE(state.IsFrameAnalyzed(kFirstFrame));
  // Six frames from 100 end at 105; 106 is start plus count and is already outside.
  EXPECT_TRUE(state.IsFrameAnalyzed(kFirstFrame + 5));
  EXPECT_FALSE(state.IsFrameAnalyzed(kFirstFrame + 6));
  const boost::shared_ptr<FeatureTable> holder = state.GetFeatures().features;
  // Clearing installs another vector instead of emptying the shared one, so holder keeps its 18
  // cells.
  state.ClearFeatures(2000);
  EXPECT_EQ(state.GetFeatureCapacity(), 2000u);
  EXPECT_EQ(state.GetFrameCount(), 0);
  EXPECT_NE(state.GetFeatures().features, holder);
  EXPECT_EQ(holder->size(), 18u);
}

TEST(AnalysisState, DeletedPointsIdentifierFlagsAndKinds) {
  CountingState state;
  teskcore::utility::Guid first;
  first.Data1 = 1;
  teskcore::utility::Guid second;
  second.Data1 = 2;

  // Writing the solved kind makes both identifiers read as the new value and counts as a change.
  state.SetDeletedPointsIdentifiers(kDeletedPointsSolved, first);
  EXPECT_EQ(state.changes, 1);
  EXPECT_FALSE(state.GetChangeIdentifier().IsNil());
  const teskcore::utility::Guid change = state.GetChangeIdentifier();
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsSolved), first);
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsApplied), first);

  // Writing the applied kind replaces just that identifier: there is no change notification and
  // the change identifier stays.
  state.SetDeletedPointsIdentifiers(kDeletedPointsApplied, second);
  EXPECT_EQ(state.changes, 1);
  EXPECT_EQ(state.GetChangeIdentifier(), change);
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsApplied), second);
  // The solved identifier is still first while the applied one is second, so these reads show that
  // the listed kinds, 99 included, answer with the solved one.
  for (std::uint32_t kind : {0u, 1u, 3u, 99u}) EXPECT_EQ(state.GetDeletedPointsIdentifier(kind), first) << kind;

  state.SetDeletedPointsIdentifiers(kDeletedPointsEveryKind, second);
  EXPECT_EQ(state.changes, 2);
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsSolved), second);
  EXPECT_NE(state.GetChangeIdentifier(), change);
}

TEST(AnalysisState, SolvingStatus) {
  AnalysisState state(1, 1, 1, 1);
  EXPECT_EQ(state.GetSolvingStatus(), kStatusSolving);
  state.SetSolveAfterAnalysis(true);
  EXPECT_EQ(state.GetSolvingStatus(), kStatusSolvingAfterAnalysis);
  // A solve code of 1 outranks the after-analysis flag: the status is the same with the flag on
  // and off.
  state.SetSolveCode(1);
  EXPECT_EQ(state.GetSolvingStatus(), kStatusResolvingDeletedPoints);
  state.SetSolveAfterAnalysis(false);
  EXPECT_EQ(state.GetSolvingStatus(), kStatusResolvingDeletedPoints);
  // Marking a solve as pending also sets the solve code back to 0.
  state.SetSolvePending(true);
  EXPECT_EQ(state.GetSolveCode(), 0);
  EXPECT_TRUE(state.IsSolvePending());
}

// Once there is an estimate, the smaller of the stored and the new value is kept: 40, 50, 40, 12
// gives 40, 40, 40, 12.
TEST(AnalysisState, RemainingEstimateNeverRises) {
  AnalysisState state(1, 1, 1, 1);
  EXPECT_EQ(state.UpdateRemainingEstimate(0), 0);
  EXPECT_EQ(state.UpdateRemainingEstimate(40), 40);  // 0 counted as none
  EXPECT_EQ(state.UpdateRemainingEstimate(50), 40);
  EXPECT_EQ(state.UpdateRemainingEstimate(40), 40);
  EXPECT_EQ(state.UpdateRemainingEstimate(12), 12);
  EXPECT_EQ(state.GetRemainingEstimate(), 12);
}

TEST(AnalysisState, FrameRateIsSamplesPerSecond) {
  AnalysisState state(1, 1, 1, 1);
  EXPECT_EQ(state.GetFrameRate(), 0.0);
  JobInputParameters input;
  input.StepTime = {1, 25};
  input.FieldType = 0;
  state.SetJobInput(input);
  EXPECT_DOUBLE_EQ(state.GetFrameRate(), 25.0);
  // With field type 1 there are two samples per step, so a step of 1/25 gives 50.
  input.FieldType = 1;
  state.SetJobInput(input);
  EXPECT_DOUBLE_EQ(state.GetFrameRate(), 50.0);
  input.StepTime = {1001, 30000};
  input.FieldType = 0;
  state.SetJobInput(input);
  EXPECT_DOUBLE_EQ(state.GetFrameRate(), 30000.0 / 1001.0);
}

TEST(AnalysisState, NewStateDefaults) {
  const AnalysisState state(1920, 1080, 10, 11);
  EXPECT_EQ(state.GetJobInput().FieldType, -1);
  EXPECT_EQ(state.GetDetailedAnalysis(), kDetailedIndeterminate);
  EXPECT_FALSE(state.SkipStopOnDispose());
  EXPECT_TRUE(state.GetFeatures().features);
  EXPECT_EQ(state.GetSourceWidth(), 1920);
  EXPECT_EQ(state.GetPixelAspectDenominator(), 11u);
  EXPECT_TRUE(state.GetChangeIdentifier().IsNil());
}

}  // namespace
}  // namespace qel::analysis

namespace qel::analysis {
namespace {

JobInputParameters Range(RationalTime start, RationalTime duration, RationalTime step = {1, 25},
                         std::int32_t field_type = 0) {
  JobInputParameters input;
  input.StartTime = start;
  input.Duration = duration;
  input.StepTime = step;
  input.FieldType = field_type;
  return input;
}

TEST(AnalysisState, CoverageOfTheCurrentJobInput) {
  AnalysisState state(1, 1, 1, 1);
  EXPECT_FALSE(state.CoversJobInput(Range(0, 1)));  // nothing described yet
  JobInputParameters analysed = Range({1, 2}, 4);
  // Set just on the analysed input. The case "same" is still covered, so neither field takes part
  // in the comparison.
  analysed.ProjectPath = u"/tmp/p";
  analysed.SourceID.Data1 = 3;
  state.SetJobInput(analysed);
  // The analysed range is 0.5 to 4.5. Start 4 with duration 1/2 ends exactly there and is covered;
  // duration 13/25 ends at 4.52 and is not; start 12/25 is 0.48, just too early. A step of 2/50
  // equals 1/25 because steps are compared by value.
  const struct {
    const char* name;
    JobInputParameters current;
    bool covered;
  } cases[] = {
      {"same", Range({1, 2}, 4), true},
      {"inside", Range(1, 2), true},
      {"ends at the end", Range(4, {1, 2}), true},
      {"starts earlier", Range({12, 25}, 1), false},
      {"reaches further", Range(4, {13, 25}), false},
      {"other step", Range(1, 2, {1, 30}), false},
      {"equal step unreduced is the same value", Range(1, 2, {2, 50}), true},
      {"other field type", Range(1, 2, {1, 25}, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(state.CoversJobInput(c.current), c.covered) << c.name;
}

}  // namespace
}  // namespace qel::analysis

namespace qel::analysis {
namespace {

using effect::TrackPointKey;

// Deleted starts count as starts too, so a track deleted earlier can still be found, kept or
// restored.
bool StartsTrack(std::int32_t status) { return status >= 1 || status == -10; }

// The rewrite as first described: each key walks back to its track's start,
// then every slot is rewritten from row 0 down with a flag.
std::vector<std::int32_t> ReferenceApply(std::vector<std::int32_t> statuses, std::int32_t frames,
                                         std::int32_t slots, std::int32_t table_start, std::int32_t first_frame,
                                         const DeletedTrackPoints& points) {
  std::set<TrackPointKey> keys(points.GetUserDeleted().begin(), points.GetUserDeleted().end());
  keys.insert(points.GetAutoDeleted().begin(), points.GetAutoDeleted().end());
  std::set<std::pair<std::int64_t, std::uint32_t>> starts;
  for (const TrackPointKey& key : keys) {
    // The sum and the row below are computed in 64 bits, so extreme frames cannot overflow. A key
    // has to pass both this check against the table's start and the row check, which differ when
    // the two start frames differ.
    if (key.frame < table_start || std::int64_t{key.frame} >= std::int64_t{table_start} + frames) continue;
    const std::int64_t row = std::int64_t{key.frame} - first_frame;
    if (key.slot >= static_cast<std::uint32_t>(slots) || row < 0 || row >= frames) continue;
    // Begins at the key's own row, so a key on a track's start finds that start. Empty cells are
    // stepped over, and a walk that passes row 0 adds nothing.
    for (std::int64_t r = row; r >= 0; --r) {
      if (StartsTrack(statuses[r * slots + key.slot])) {
        starts.insert({r, key.slot});
        break;
      }
    }
  }
  for (std::int32_t s = 0; s < slots; ++s) {
    // Reset for each slot, so cells before a slot's first start are treated as not deleted: a -11
    // there becomes 0.
    bool deleting = false;
    for (std::int32_t r = 0; r < frames; ++r) {
      std::int32_t& status = statuses[static_cast<std::size_t>(r) * slots + s];
      // The flag changes only at a start and then holds down to the next one, across empty cells
      // too: 1, -1, 0 with its start marked becomes -10, -1, -11.
      if (StartsTrack(status)) deleting = starts.count({r, static_cast<std::uint32_t>(s)}) != 0;
      if (deleting) {
        if (status == 0) status = -11;
        else if (status >= 1) status = -10;
      } else {
        // Other negative values, such as -1 and -3, match no branch and stay as they are.
        if (status == -11) status = 0;
        else if (status == -10) status = 1;
      }
    }
  }
  return statuses;
}

struct RandomApplyCase {
  std::uint32_t seed;
  // Offsets other than 0 make the table check and the row check disagree. With first frame -5 and
  // 37 rows, offset 3 gives the table frames -2 to 34, so frames 32 to 34 pass that check but
  // would be rows 37 to 39 and fail the row check.
  std::int32_t table_start_offset;  // table start frame minus first analysed frame
  bool shared;
};

class ApplyDeletedTrackPointsRandom : public testing::TestWithParam<RandomApplyCase> {};

TEST_P(ApplyDeletedTrackPointsRandom, MatchesTheWalkBackRewrite) {
  const RandomApplyCase& c = GetParam();
  std::mt19937 random(c.seed);
  constexpr std::int32_t kFrames = 37;
  constexpr std::int32_t kSlots = 23;
  constexpr std::int32_t kFirst = -5;
  // Mostly continuations, with starts, deleted cells, empty cells and an odd
  // negative status that must stay as it is.
  const std::int32_t kStatuses[] = {0, 0, 0, 0, 0, 1, 1, 4, -10, -11, -11, -1, -1, -3};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kStatuses) - 1);

  AllFeatures table;
  table.NumFrames = kFrames;
  table.NumFeatures = kSlots;
  table.StartFrame = kFirst + c.table_start_offset;
  table.features = boost::make_shared<FeatureTable>();
  std::vector<std::int32_t> statuses;
  for (std::int32_t i = 0; i < kFrames * kSlots; ++i) {
    statuses.push_back(kStatuses[pick(random)]);
    table.features->push_back(Cell{0.5f * i, -0.25f * i, statuses.back(), i});
  }

  DeletedTrackPoints points;
  // The analysed frames are -5 to 31 and the slots 0 to 22. Frames are drawn from -8 to 35 and
  // slots up to 25, so keys can miss the table on either side.
  std::uniform_int_distribution<std::int32_t> frame(kFirst - 3, kFirst + kFrames + 3);
  std::uniform_int_distribution<std::uint32_t> slot(0, kSlots + 2);
  for (int k = 0; k < 60; ++k) {
    const TrackPointKey key{frame(random), slot(random)};
    if (k % 3 == 0) points.AddUserDeleted(key);
    if (k % 3 != 1) points.AddAutoDeleted(key);  // every third key is in both sets
  }

  AnalysisState state(640, 480, 1, 1);
  state.SetFeatures(table);
  state.SetFirstAnalyzedFrame(kFirst);
  // Drops the test's own reference to the vector. Without this the state would not be the sole
  // holder, and the unshared cases would run as shared ones.
  table = AllFeatures{};
  boost::shared_ptr<FeatureTable> holder;
  if (c.shared) holder = state.GetFeatures().features;
  state.ApplyDeletedTrackPoints(points);

  EXPECT_EQ(Statuses(state),
            ReferenceApply(statuses, kFrames, kSlots, kFirst + c.table_start_offset, kFirst, points));
  EXPECT_EQ(state.GetDeletedPointsIdentifier(kDeletedPointsApplied), points.GetIdentifier());
  EXPECT_EQ(state.GetFeatures().NumFrames, kFrames);
  EXPECT_EQ(state.GetFeatures().NumFeatures, kSlots);
  const FeatureTable& cells = *state.GetFeatures().features;
  ASSERT_EQ(cells.size(), statuses.size());
  for (std::int32_t i = 0; i < kFrames * kSlots; ++i) {
    EXPECT_EQ(cells[i].x, 0.5f * i);
    EXPECT_EQ(cells[i].y, -0.25f * i);
    EXPECT_EQ(cells[i].fourth, i);
  }
  if (c.shared) {
    EXPECT_NE(state.GetFeatures().features, holder);
    for (std::int32_t i = 0; i < kFrames * kSlots; ++i) EXPECT_EQ((*holder)[i].status, statuses[i]);
  }
}

// Several megabytes of cells, so that the copy made for a second holder is
// large enough to be advised onto huge pages.
TEST(AnalysisState, ApplyOnALargeTableMatchesTheWalkBackRewrite) {
  constexpr std::int32_t kFrames = 400;
  constexpr std::int32_t kSlots = 701;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> percent(0, 99);
  AllFeatures table;
  table.NumFrames = kFrames;
  table.NumFeatures = kSlots;
  table.StartFrame = 0;
  table.features = boost::make_shared<FeatureTable>();
  std::vector<std::int32_t> statuses;
  for (std::int32_t i = 0; i < kFrames * kSlots; ++i) {
    const int p = percent(random);
    // Out of 100 this gives 3 starts, 2 deleted starts, 3 empty cells, 12 deleted continuations
    // and 80 plain continuations, so tracks tend to be long.
    statuses.push_back(p < 3 ? 1 : p < 5 ? -10 : p < 8 ? -1 : p < 20 ? -11 : 0);
    table.features->push_back(Cell{1.0f, 2.0f, statuses.back(), 0});
  }
  DeletedTrackPoints points;
  std::uniform_int_distribution<std::int32_t> frame(0, kFrames - 1);
  std::uniform_int_distribution<std::uint32_t> slot(0, kSlots - 1);
  for (int k = 0; k < 3000; ++k) points.AddUserDeleted({frame(random), slot(random)});
  const std::vector<std::int32_t> expected = ReferenceApply(statuses, kFrames, kSlots, 0, 0, points);

  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "own");
    AnalysisState state(640, 480, 1, 1);
    AllFeatures copy = table;
    // Copying AllFeatures shares the vector, so each pass gets cells of its own. Otherwise the
    // first pass could rewrite the input of the second.
    copy.features = boost::make_shared<FeatureTable>(*table.features);
    state.SetFeatures(copy);
    copy = AllFeatures{};
    boost::shared_ptr<FeatureTable> holder;
    if (shared) holder = state.GetFeatures().features;
    state.ApplyDeletedTrackPoints(points);
    EXPECT_TRUE(Statuses(state) == expected);
    if (shared) {
      std::size_t changed = 0;
      // Mismatches are added up and checked once, so a failure gives one message with a count, not
      // one for each cell.
      for (std::size_t i = 0; i < statuses.size(); ++i) changed += (*holder)[i].status != statuses[i];
      EXPECT_EQ(changed, 0u);
    }
  }
}

// Eight seeds, three offsets and two holder choices give 48 cases.
std::vector<RandomApplyCase> RandomApplyCases() {
  std::vector<RandomApplyCase> cases;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    for (std::int32_t offset : {0, -2, 3}) {
      for (bool shared : {false, true}) cases.push_back({seed, offset, shared});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tables, ApplyDeletedTrackPointsRandom, testing::ValuesIn(RandomApplyCases()),
                         [](const testing::TestParamInfo<RandomApplyCase>& param_info) {
                           const RandomApplyCase& c = param_info.param;
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // needs them to be unique, so a minus sign is spelled out: seed 1,
                           // offset -2, shared gives Seed1OffsetMinus2Shared.
                           return "Seed" + std::to_string(c.seed) + "Offset" +
                                  (c.table_start_offset < 0 ? "Minus" : "") +
                                  std::to_string(std::abs(c.table_start_offset)) + (c.shared ? "Shared" : "Own");
                         });

}  // namespace
}  // namespace qel::analysis
