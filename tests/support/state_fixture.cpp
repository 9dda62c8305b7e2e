/*
 * Produces one fixed tracker state in two forms, a live VistrelState and the item values a saved
 * state is built from, and compares two states. Both forms draw on the same small helpers for job,
 * cells, cameras and points, while the scalar values are written out in each, so a changed number
 * has to be changed in FixtureItems and MakeFixtureState alike. The solved and job flags must
 * match between the two calls for their results to correspond. The comparison reports through
 * gtest and allows a tolerance only for track positions.
 */
#include "tests/support/state_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/state/JobDescriptionJson.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/client/VariantForms.h"
#include "teskcore/serialization/Json.h"

namespace vistrel::support {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;

// Spreads a small seed over all the fields, so identifiers made from different small seeds differ
// and a mixed-up item shows. Seed 3 gives Data1 0x10000003, Data2 21, Data3 39 and Data4 bytes 3,
// 34, 65 and so on up to 220.
teskcore::utility::Guid GuidOf(std::uint32_t seed) {
  teskcore::utility::Guid g;
  g.Data1 = 0x10000000u + seed;
  g.Data2 = static_cast<std::uint16_t>(seed * 7);
  g.Data3 = static_cast<std::uint16_t>(seed * 13);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(seed + 31 * i);
  return g;
}

// The times describe the fixture's table: at 1/25 s per step, the start of 2/5 s is frame 10 and
// the duration of 3/25 s is 3 frames, as in first_frame and frames.
qel::analysis::JobInputParameters FixtureJobInput() {
  qel::analysis::JobInputParameters input;
  input.ProjectPath = u"/tmp/vistrel/project.qxp";
  input.SourceID = GuidOf(1);
  input.FieldType = 0;
  input.StartTime = boost::rational<std::int64_t>(2, 5);
  input.Duration = boost::rational<std::int64_t>(3, 25);
  input.StepTime = boost::rational<std::int64_t>(1, 25);
  return input;
}

// Carries the same input and tracker identifier, GuidOf(3), as the state itself; the job's own
// identifier is a separate one.
qel::analysis::AnalyzerRecord FixtureJob() {
  qel::analysis::AnalyzerRecord record;
  record.job_identifier = GuidOf(2);
  record.job_input = FixtureJobInput();
  record.selector = {4, 3, 7, 7, 12, 0.01f, 1.0f, 6000.0f, true, 0.1f, 15.0f};
  record.tracker_identifier = GuidOf(3);
  record.job_stage = 1;
  return record;
}

// Positions on the 1/32-pixel grid, so they come back exactly.
std::vector<Cell> FixtureCells() {
  // One row per frame, one column per slot. Slot 0 starts and continues to the end, slot 1 stops
  // before the last frame, slot 2 is deleted throughout, and slot 3 has no track at first and
  // starts one in frame 1.
  const std::int32_t statuses[3][4] = {{1, 1, -10, -1}, {0, 0, -11, 1}, {0, -1, -11, 0}};
  std::vector<Cell> cells;
  for (int f = 0; f < 3; ++f) {
    for (int s = 0; s < 4; ++s) {
      // Frame 2, slot 3, for example, lies at (100.25 + 30 + 1, 50.75 - 9 + 0.25) = (131.25, 42).
      cells.push_back({100.25f + 10.0f * s + 0.5f * f, 50.75f - 3.0f * s + 0.125f * f, statuses[f][s], 0});
    }
  }
  return cells;
}

// Keys 0 and 2 leave frame 1 without a camera, so a reader that takes keys for consecutive
// positions gives a different map.
std::vector<std::pair<std::uint64_t, CameraTransform>> FixtureCameras() {
  return {{0, {0.0, 0.0, 0.0, 0.01, -0.02, 0.03, 812.5}}, {2, {0.125, -0.25, 0.5, 0.02, -0.04, 0.05, 820.25}}};
}

// The last number is the track column: slots 0, 1 and 3 have a point, the deleted slot 2 none, so
// column and point index differ for the last one.
std::vector<ScenePoint> FixturePoints() {
  return {{0.1, 0.2, 1.5, 0, 3, 0}, {-0.3, 0.05, 2.0, 0, 3, 1}, {0.4, -0.1, 1.1, 1, 3, 3}};
}

constexpr std::array<double, 16> kOrigin = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 12.5, -3.0, 40.0, 1};

}  // namespace

SavedStateItems FixtureItems(bool solved, bool job) {
  using teskcore::serialization::GetJSONString;
  SavedStateItems s;
  s.width = kFixtureWidth;
  s.height = kFixtureHeight;
  s.frames = 3;
  s.slots = 4;
  s.job_input_json = GetJSONString(qel::client::WriteJobInputParameters(FixtureJobInput()), false);
  s.tracker = GuidOf(3);
  s.start_time = 123456789;
  s.source = GuidOf(4);
  s.restart = false;
  s.pending = !solved;
  s.detailed = 1;
  if (job) s.job_json = GetJSONString(WriteJobDescriptionJson(FixtureJob()), false);
  s.status = solved ? 2 : 0;
  // Without a solve these items keep the defaults of SavedStateItems, and status 0 goes with a set
  // pending flag.
  if (solved) {
    s.cameras = FixtureCameras();
    s.points = FixturePoints();
    s.shot_type = 2;
    s.deleted_points_json = WriteGuidJson(GuidOf(5));
    s.solve_method = 3;
    s.solve_method_used = 5;
    s.opt_max_iterations = 2;
    s.opt_keyframe_max_iterations = 3;
    s.opt_keyframe_size = 50;
    s.average_error = 0.5;
    s.max_error = 1.25;
    s.known_focal_length = 960.0;
  }
  s.camera_layer = 77;
  s.first_frame = 10;
  s.cells = FixtureCells();
  s.origin_matrix = kOrigin;
  return s;
}

std::unique_ptr<VistrelState> MakeFixtureState() { return MakeFixtureState(true, true); }

std::unique_ptr<VistrelState> MakeFixtureState(bool solved, bool job) {
  auto state = std::make_unique<VistrelState>(kFixtureWidth, kFixtureHeight, 1, 1);
  state->SetJobInput(FixtureJobInput());
  state->SetTrackerIdentifier(GuidOf(3));
  state->SetStartTime(123456789);
  state->SetAnalyzedSourceIdentity(GuidOf(4));
  state->SetDetailedAnalysis(qel::analysis::kDetailedTrue);
  if (job) state->SetJob(qel::analysis::AnalyzerServer::CreateFromRecord(FixtureJob()));
  state->SetFirstAnalyzedFrame(10);
  qel::analysis::AllFeatures table;
  table.NumFeatures = 4;
  table.NumFrames = 3;
  table.StartFrame = 10;
  table.features = boost::make_shared<qel::analysis::FeatureTable>(FixtureCells());
  state->SetFeatures(table);
  // Neither FixtureItems nor ExpectSameSavedState covers the capacity, so this value takes no part
  // in a comparison.
  state->SetFeatureCapacity(500);
  if (solved) {
    state->SetSolveStatus(2);
    auto cameras = boost::make_shared<CameraTransformMap>();
    for (const auto& [frame, c] : FixtureCameras()) (*cameras)[frame] = c;
    state->SetCameras(cameras);
    state->SetScenePoints(boost::make_shared<ScenePointVector>(FixturePoints()));
    state->SetShotTypeUsed(2);
    // Set for every kind at once; the comparison reads back the solved kind.
    state->SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsEveryKind, GuidOf(5));
    state->SetSolveMethodSetting(3);
    state->SetSolveMethodUsed(5);
    state->SetOptMaxIterations(2);
    state->SetOptKeyframeMaxIterations(3);
    state->SetOptKeyframeSize(50);
    state->SetReprojectionErrors(0.5, 1.25);
    state->SetKnownFocalLength(960.0);
    state->SetSolvePending(false);
  } else {
    state->SetSolvePending(true);
  }
  Matrix4 origin;
  std::copy(kOrigin.begin(), kOrigin.end(), origin.begin());
  state->SetOriginMatrix(origin);
  state->SetCameraLayerId(77);
  return state;
}

namespace {

// Doubles compare by their bits: a NaN read back is the same NaN.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal sizes are checked first, because the loop tests only i against its end. Bitwise comparison
// makes 0.0 differ from -0.0 and lets identical NaNs match.
bool SameCameras(const CameraTransformMap& a, const CameraTransformMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || std::memcmp(&i->second, &j->second, sizeof(CameraTransform)) != 0) return false;
  }
  return true;
}

// Goes field by field rather than over whole structs, so padding bytes cannot decide the result.
bool SamePoints(const ScenePointVector& a, const ScenePointVector& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ScenePoint &p = a[i], &q = b[i];
    if (!SameBits(p.x, q.x) || !SameBits(p.y, q.y) || !SameBits(p.z, q.z) || p.firstFrame != q.firstFrame ||
        p.endFrame != q.endFrame || p.trackColumn != q.trackColumn) {
      return false;
    }
  }
  return true;
}

}  // namespace

void ExpectSameSavedState(const VistrelState& e, const VistrelState& a, float position_tolerance) {
  EXPECT_EQ(a.GetSourceWidth(), e.GetSourceWidth());
  EXPECT_EQ(a.GetSourceHeight(), e.GetSourceHeight());
  EXPECT_EQ(a.GetPixelAspectNumerator(), e.GetPixelAspectNumerator());
  EXPECT_EQ(a.GetPixelAspectDenominator(), e.GetPixelAspectDenominator());
  const auto& et = e.GetFeatures();
  const auto& at = a.GetFeatures();
  EXPECT_EQ(at.NumFrames, et.NumFrames);
  EXPECT_EQ(at.NumFeatures, et.NumFeatures);
  EXPECT_EQ(at.StartFrame, et.StartFrame);
  EXPECT_EQ(a.GetFirstAnalyzedFrame(), e.GetFirstAnalyzedFrame());
  // ASSERT returns from this function on failure, so the loop never indexes past the end of a
  // shorter table.
  ASSERT_EQ(at.features->size(), et.features->size());
  for (std::size_t i = 0; i < et.features->size(); ++i) {
    const Cell& x = (*et.features)[i];
    const Cell& y = (*at.features)[i];
    // A NaN coordinate must come back as NaN, since no distance to it passes a tolerance test;
    // others may differ by up to the tolerance, which is 0 by default.
    EXPECT_TRUE(std::isnan(x.x) ? std::isnan(y.x) : std::abs(y.x - x.x) <= position_tolerance) << i;
    EXPECT_TRUE(std::isnan(x.y) ? std::isnan(y.y) : std::abs(y.y - x.y) <= position_tolerance) << i;
    EXPECT_EQ(y.status, x.status) << i;
  }
  const auto& ej = e.GetJobInput();
  const auto& aj = a.GetJobInput();
  EXPECT_EQ(aj.ProjectPath, ej.ProjectPath);
  EXPECT_EQ(aj.SourceID, ej.SourceID);
  EXPECT_EQ(aj.FieldType, ej.FieldType);
  EXPECT_EQ(aj.StartTime, ej.StartTime);
  EXPECT_EQ(aj.Duration, ej.Duration);
  EXPECT_EQ(aj.StepTime, ej.StepTime);
  EXPECT_EQ(a.GetTrackerIdentifier(), e.GetTrackerIdentifier());
  EXPECT_EQ(a.GetStartTime(), e.GetStartTime());
  EXPECT_EQ(a.GetAnalyzedSourceIdentity(), e.GetAnalyzedSourceIdentity());
  EXPECT_EQ(a.IsRestartRequested(), e.IsRestartRequested());
  EXPECT_EQ(a.IsSolvePending(), e.IsSolvePending());
  EXPECT_EQ(a.GetDetailedAnalysis(), e.GetDetailedAnalysis());
  // Presence must agree before either job is dereferenced; a state with a job and one without stop
  // here. Cameras and scene points follow the same pattern below.
  ASSERT_EQ(static_cast<bool>(a.GetJob()), static_cast<bool>(e.GetJob()));
  if (e.GetJob()) {
    const auto er = e.GetJob()->GetRecord();
    const auto ar = a.GetJob()->GetRecord();
    EXPECT_EQ(ar.job_identifier, er.job_identifier);
    EXPECT_EQ(ar.tracker_identifier, er.tracker_identifier);
    EXPECT_EQ(ar.job_stage, er.job_stage);
    EXPECT_EQ(ar.selector.max_count, er.selector.max_count);
    EXPECT_EQ(ar.selector.eig_ratio_threshold, er.selector.eig_ratio_threshold);
    EXPECT_EQ(ar.tracker.max_iterations, er.tracker.max_iterations);
    EXPECT_EQ(ar.job_input.ProjectPath, er.job_input.ProjectPath);
    EXPECT_EQ(ar.job_input.StepTime, er.job_input.StepTime);
  }
  EXPECT_EQ(a.GetStoredSolveStatus(), e.GetStoredSolveStatus());
  ASSERT_EQ(static_cast<bool>(a.GetCameras()), static_cast<bool>(e.GetCameras()));
  if (e.GetCameras()) {
    EXPECT_TRUE(SameCameras(*a.GetCameras(), *e.GetCameras()));
  }
  ASSERT_EQ(static_cast<bool>(a.GetScenePoints()), static_cast<bool>(e.GetScenePoints()));
  if (e.GetScenePoints()) {
    EXPECT_TRUE(SamePoints(*a.GetScenePoints(), *e.GetScenePoints()));
  }
  EXPECT_EQ(a.GetShotTypeUsed(), e.GetShotTypeUsed());
  EXPECT_EQ(a.GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsSolved),
            e.GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsSolved));
  EXPECT_EQ(a.GetSolveMethodSetting(), e.GetSolveMethodSetting());
  EXPECT_EQ(a.GetSolveMethodUsed(), e.GetSolveMethodUsed());
  EXPECT_EQ(a.GetOptMaxIterations(), e.GetOptMaxIterations());
  EXPECT_EQ(a.GetOptKeyframeMaxIterations(), e.GetOptKeyframeMaxIterations());
  EXPECT_EQ(a.GetOptKeyframeSize(), e.GetOptKeyframeSize());
  EXPECT_TRUE(SameBits(a.GetAverageReprojectionError(), e.GetAverageReprojectionError()));
  EXPECT_TRUE(SameBits(a.GetMaxReprojectionError(), e.GetMaxReprojectionError()));
  EXPECT_TRUE(SameBits(a.GetKnownFocalLength(), e.GetKnownFocalLength()));
  EXPECT_EQ(a.GetCameraLayerId(), e.GetCameraLayerId());
  Matrix4 em, am;
  e.GetOriginMatrix(em);
  a.GetOriginMatrix(am);
  EXPECT_EQ(std::memcmp(am.data(), em.data(), sizeof am), 0);
}

}  // namespace vistrel::support
