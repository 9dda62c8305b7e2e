// The tracker's 3D snapshot: the solved points as each frame's camera shows
// them, far to near and sized by distance, the points a frame hides, the
// reference depth, and when two snapshots stand for the same picture.
#include <gtest/gtest.h>

#include <functional>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "teskcore/config/ConfigError.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::ScreenPoint;

// Builds snapshots of the shot's current frame and compares their points, order, sizes and
// matrices with known values. Snapshot() asks a new effect for its UI data and then has
// UpdateScreenPoints() fill it; tests change the solve, the grid or a parameter and take another
// snapshot to compare. Such changes must come before Snapshot(), which works from the state as it
// stands then. Equality and UpdateFrom() are separate questions: two snapshots can be unequal and
// one still take over the other, as with a new point size.
class SnapshotTest : public SceneTest {
 protected:
  // A fresh snapshot of the current frame, its points built.
  std::shared_ptr<VistrelUIData> Snapshot() {
    // The command records end with this function while the snapshot lives on, so a test that
    // updates it later has to make an effect of its own.
    auto r = Effect();
    auto snapshot = std::dynamic_pointer_cast<VistrelUIData>(r->effect->CreateUIData());
    EXPECT_TRUE(snapshot);
    snapshot->UpdateScreenPoints(*r->effect);
    return snapshot;
  }
  void SetShow(std::int32_t value) { Instance().effect->params[kShowTrackPointsParam].def.u.popup.value = value; }
};

TEST_F(SnapshotTest, SolvedPointsLandOnTheirTruePixelsFarthestFirst) {
  support::SolvedShot& shot = Solve();
  for (const int row : {0, 7, shot.Rows() - 1}) {
    shot.GoToRow(row);
    const auto snapshot = Snapshot();
    ASSERT_TRUE(snapshot->screenPointsValid);
    ASSERT_TRUE(snapshot->screenPoints);
    const auto& points = *snapshot->screenPoints;
    std::vector<std::uint32_t> shown;
    for (const ScreenPoint& p : points) {
      const Eigen::Vector2d truth = shot.TruePixel(p.index, row);
      EXPECT_NEAR(p.x, truth.x(), 1e-3) << row << " " << p.index;
      EXPECT_NEAR(p.y, truth.y(), 1e-3) << row << " " << p.index;
      EXPECT_EQ(p.id, (*S().GetScenePoints())[p.index].trackColumn);
      shown.push_back(static_cast<std::uint32_t>(p.index));
    }
    // The snapshot is ordered by distance, so the indices are sorted before they are compared with
    // the list of seen points.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, shot.PointsSeenIn(row)) << row;
    // The size falls with the distance: far to near, the sizes grow.
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].size, points[i].size) << row;
  }
}

TEST_F(SnapshotTest, TheNearestPointOfTheFirstCameraIsDrawnAtThreeTimesThePointSize) {
  support::SolvedShot& shot = Solve();
  Instance().effect->params[kTrackPointSizeParam].def.u.slider.value = 50.0;
  const auto first = Snapshot();
  double largest = 0.0;
  for (const ScreenPoint& p : *first->screenPoints) largest = std::max(largest, p.size);
  // The slider is in per cent: 50 halves the size, and the point at the reference distance has the
  // factor 3, giving 1.5.
  EXPECT_NEAR(largest, 3.0 * 0.5, 1e-12);
  // Another frame of the same solve sizes by the same reference.
  shot.GoToRow(9);
  const auto later = Snapshot();
  EXPECT_EQ(later->referenceDepth, first->referenceDepth);
}

// A hand-made solve on the shot's layer: cameras without rotation at the
// origin, so a point (x, y, z) lies at x H, y H, z H in camera space.
class HandMadeSolveTest : public SnapshotTest {
 protected:
  void SetUp() override {
    Solve();
    cameras_ = boost::make_shared<CameraTransformMap>();
    // Key 30 gives a camera to a row the feature table doesn't reach, so the case for that row is
    // decided by the table and not by a missing camera.
    for (std::uint64_t key : {0u, 1u, 2u, 30u}) (*cameras_)[key] = CameraTransform{0, 0, 0, 0, 0, 0, 1000.0};
    S().SetCameras(cameras_);
    grid_ = S().GetFeatures();
    // The copied struct still points at the solve's table. Cloning it here lets a test change
    // cells before Show() installs the grid.
    grid_.features = boost::make_shared<qel::analysis::FeatureTable>(*grid_.features);
    // A status of 0 continues a track and 1 starts one, so every slot starts in row 0 and runs on;
    // negative statuses stand for no track.
    for (auto& cell : *grid_.features) cell.status = 0;
    for (int s = 0; s < grid_.NumFeatures; ++s) (*grid_.features)[static_cast<std::size_t>(s)].status = 1;
  }
  // Installs the points and the grid and builds the snapshot of `row`.
  std::shared_ptr<VistrelUIData> Show(const ScenePointVector& points, int row) {
    S().SetScenePoints(boost::make_shared<ScenePointVector>(points));
    S().SetFeatures(grid_);
    Shot().GoToRow(row);
    return Snapshot();
  }
  std::vector<std::uint64_t> Indices(const VistrelUIData& snapshot) {
    std::vector<std::uint64_t> indices;
    if (snapshot.screenPoints) {
      for (const ScreenPoint& p : *snapshot.screenPoints) indices.push_back(p.index);
    }
    return indices;
  }

  boost::shared_ptr<CameraTransformMap> cameras_;
  qel::analysis::AllFeatures grid_;
};

TEST_F(HandMadeSolveTest, OfEqualDistanceTheLaterPointComesFirst) {
  const ScenePointVector points = {{0.0, 0.0, 2.0, 0, 24, 0},
                                   {0.1, 0.0, 1.0, 0, 24, 1},
                                   {0.0, 0.1, 1.0, 0, 24, 2},
                                   {0.0, 0.0, 1.0, 0, 24, 3}};
  const auto snapshot = Show(points, 1);
  // Point 0 is at distance 2 H. Points 1 and 2 tie at sqrt(1.01) H, so 2 precedes 1. Point 3
  // shares their z of 1 but is nearest at 1 H and comes last, which shows that the order uses the
  // full distance and not the depth.
  EXPECT_EQ(Indices(*snapshot), (std::vector<std::uint64_t>{0, 2, 1, 3}));
  // The size: the nearest point of the first camera (index 3, at H) at 3.
  EXPECT_DOUBLE_EQ(snapshot->screenPoints->back().size, 3.0);
  EXPECT_DOUBLE_EQ(snapshot->screenPoints->front().size, 1.5);
}

struct HiddenCase {
  const char* name;
  ScenePoint point;
  int row;
  std::function<void(qel::analysis::AllFeatures&)> grid;  // changes the grid
};

class HiddenPointTest : public HandMadeSolveTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenPointTest, IsNotShownAndTheOthersAre) {
  const HiddenCase& c = GetParam();
  // Its track spans 40 rows, so it covers row 30 too and only the table can hide it there.
  const ScenePoint seen{0.0, 0.0, 1.0, 0, 40, 0};
  if (c.grid) c.grid(grid_);
  const auto snapshot = Show({seen, c.point}, c.row);
  ASSERT_TRUE(snapshot->screenPointsValid);
  const std::vector<std::uint64_t> shown = Indices(*snapshot);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 1u), 0);
  // The table's own rows show the other point.
  if (c.row < grid_.NumFrames) {
    EXPECT_EQ(shown, std::vector<std::uint64_t>{0});
  }
}

const auto kNoCells = [](qel::analysis::AllFeatures& g) { g.features->pop_back(); };

// In a point the fourth number is the track's first frame and the fifth bounds it: 0 and 1 cover
// row 0 only, so row 1 hides it. A z of 0.00009 is 0.0972 pixels in front of the camera at H 1080,
// positive yet too near. Cells are stored row by row, so NumFeatures + 1 is row 1, column 1, the
// hidden point's cell. Column 0xFFFFFFFF is -1 when read as signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenPointTest,
    ::testing::Values(HiddenCase{"AtTheCamerasPlane", {0.0, 0.0, 0.00009, 0, 24, 1}, 1, nullptr},
                      HiddenCase{"BehindTheCamera", {0.0, 0.0, -1.0, 0, 24, 1}, 1, nullptr},
                      HiddenCase{"BeforeItsTrack", {0.0, 0.0, 1.5, 2, 24, 1}, 1, nullptr},
                      HiddenCase{"AtItsTracksEnd", {0.0, 0.0, 1.5, 0, 1, 1}, 1, nullptr},
                      HiddenCase{"NegativeFirstFrame", {0.0, 0.0, 1.5, -5, 24, 1}, 1, nullptr},
                      HiddenCase{"EmptyCell",
                                 {0.0, 0.0, 1.5, 0, 24, 1},
                                 1,
                                 [](qel::analysis::AllFeatures& g) { (*g.features)[g.NumFeatures + 1].status = -1; }},
                      HiddenCase{"DeletedTrack",
                                 {0.0, 0.0, 1.5, 0, 24, 1},
                                 1,
                                 [](qel::analysis::AllFeatures& g) { (*g.features)[g.NumFeatures + 1].status = -11; }},
                      HiddenCase{"ColumnPastTheRow", {0.0, 0.0, 1.5, 0, 24, 80}, 1, nullptr},
                      HiddenCase{"NegativeColumn", {0.0, 0.0, 1.5, 0, 24, 0xFFFFFFFFu}, 1, nullptr},
                      HiddenCase{"RowPastTheTable", {0.0, 0.0, 1.5, 0, 40, 1}, 30, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(HandMadeSolveTest, ATableThatIsNotFramesBySlotsShowsNothing) {
  kNoCells(grid_);
  const auto snapshot = Show({{0.0, 0.0, 1.0, 0, 24, 0}}, 1);
  // A table of the wrong length counts as an answer: the snapshot is marked as built and holds no
  // points, unlike one with a zero reference, which stays unbuilt.
  EXPECT_TRUE(snapshot->screenPointsValid);
  EXPECT_TRUE(Indices(*snapshot).empty());
}

TEST_F(HandMadeSolveTest, ATrackStartingAtTheFrameIsNewExceptAtTheFirstFrame) {
  (*grid_.features)[static_cast<std::size_t>(grid_.NumFeatures)].status = 1;  // a track starts in row 1
  const ScenePointVector points = {{0.0, 0.0, 1.0, 0, 24, 0}};
  EXPECT_FALSE(Show(points, 0)->screenPoints->front().newTrack);  // row 0 starts every track
  // The flag follows the start cell put in row 1; row 2 continues the track, so it is false again
  // there.
  EXPECT_TRUE(Show(points, 1)->screenPoints->front().newTrack);
  EXPECT_FALSE(Show(points, 2)->screenPoints->front().newTrack);
}

TEST_F(HandMadeSolveTest, WithoutAPointAtTheFirstCameraTheFocalLengthIsTheReference) {
  // The track begins in row 1, so camera 0 has no point to measure and its focal length 1000 steps
  // in. The point's depth is 2 * 1080 = 2160, hence the size 1000 / 2160 * 3, about 1.39.
  const auto snapshot = Show({{0.0, 0.0, 2.0, 1, 24, 0}}, 1);
  EXPECT_DOUBLE_EQ(snapshot->referenceDepth, 1000.0);
  EXPECT_DOUBLE_EQ(snapshot->screenPoints->front().size, 1000.0 / 2160.0 * 3.0);
}

TEST_F(HandMadeSolveTest, AZeroReferenceBuildsNothingAndTriesAgainAtTheNextUse) {
  // cameras_ is the map already installed in the state, so the change reaches the next snapshot
  // without another SetCameras().
  for (auto& [key, camera] : *cameras_) camera.focalLength = 0.0;
  auto r = Effect();
  auto snapshot = Show({{0.0, 0.0, 2.0, 1, 24, 0}}, 1);
  EXPECT_FALSE(snapshot->screenPointsValid);
  EXPECT_FALSE(snapshot->screenPoints);
  // The same snapshot, now over a first camera that sees the point.
  auto cameras = boost::make_shared<CameraTransformMap>(*cameras_);
  for (auto& [key, camera] : *cameras) camera.focalLength = 1000.0;
  // The track still starts in row 1, so the reference is again the focal length, now 1000. Only
  // this snapshot receives the new map; the state keeps the zero one.
  snapshot->cameras = cameras;
  snapshot->UpdateScreenPoints(*Effect()->effect);
  EXPECT_TRUE(snapshot->screenPointsValid);
  ASSERT_TRUE(snapshot->screenPoints);
  EXPECT_EQ(snapshot->screenPoints->size(), 1u);
}

TEST_F(SnapshotTest, BeforeASolveA3DSnapshotShowsNothingAndStaysUnbuilt) {
  Solve();
  S().SetCameras(nullptr);
  S().SetScenePoints(nullptr);
  const auto snapshot = Snapshot();
  EXPECT_FALSE(snapshot->screenPointsValid);
  EXPECT_FALSE(snapshot->screenPoints);
  EXPECT_FALSE(snapshot->cameraMatrices);
}

TEST_F(SnapshotTest, AFrameWithoutACameraShowsNothing) {
  support::SolvedShot& shot = Solve();
  shot.GoToRow(shot.Rows() + 3);
  const auto snapshot = Snapshot();
  EXPECT_FALSE(snapshot->cameraMatrices);
  EXPECT_FALSE(snapshot->screenPoints);
}

TEST_F(SnapshotTest, TheTwoDimensionalSnapshotIsTheAnalysisOverlays) {
  Solve();
  SetShow(kShow2DSource);
  const auto a = Snapshot();
  EXPECT_TRUE(a->is2D);
  EXPECT_FALSE(a->cameras);
  EXPECT_FALSE(a->points);
  EXPECT_FALSE(a->cameraMatrices);
  ASSERT_TRUE(a->screenPoints);
  // Row 0's cells: every slot that holds a track.
  std::size_t tracked = 0;
  for (int s = 0; s < Shot().Truth().slots(); ++s) tracked += Shot().Truth().cell(0, s).status >= 0;
  EXPECT_EQ(a->screenPoints->size(), tracked);
  S().MarkChanged();
  const auto b = Snapshot();
  EXPECT_NE(a->changeId, b->changeId);
  EXPECT_TRUE(*a == *b) << "2D ignores the change identifier";
}

TEST_F(SnapshotTest, ANewSolveOrOtherMatricesMakeA3DSnapshotUnequal) {
  Solve();
  const auto a = Snapshot();
  EXPECT_TRUE(*a == *Snapshot());
  auto r = Effect();
  EXPECT_TRUE(a->UpdateFrom(*Snapshot(), *r->effect));
  S().MarkChanged();
  const auto b = Snapshot();
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a != *b);
  EXPECT_FALSE(a->UpdateFrom(*b, *r->effect));

  VistrelUIData c = *b;
  auto moved = boost::make_shared<CameraMatrices>(*b->cameraMatrices);
  // The matrices were cloned first since c and b share the pointer. A billionth is enough to break
  // equality: matrices are compared without a tolerance.
  moved->view[3][0] += 1e-9;
  c.cameraMatrices = moved;
  EXPECT_FALSE(c == *b);
  EXPECT_FALSE(c.UpdateFrom(*b, *r->effect));
  SetShow(kShow2DSource);
  EXPECT_FALSE(*Snapshot() == *b);
}

TEST_F(SnapshotTest, ANewPointSizeIsTakenOverAndTheSizesRebuilt) {
  Solve();
  const auto a = Snapshot();
  const double before = a->screenPoints->back().size;
  Instance().effect->params[kTrackPointSizeParam].def.u.slider.value = 200.0;
  const auto b = Snapshot();
  EXPECT_FALSE(*a == *b);
  auto r = Effect();
  EXPECT_TRUE(a->UpdateFrom(*b, *r->effect));
  // UpdateFrom() has recomputed the sizes in a: from the starting 100 per cent to 200 they double.
  // The old size was read into before ahead of that.
  EXPECT_DOUBLE_EQ(a->screenPoints->back().size, 2.0 * before);
}

TEST_F(SnapshotTest, AnotherKindOfSnapshotIsUnequalAndCannotBeTakenOver) {
  Solve();
  auto r = Effect();
  const auto a = Snapshot();
  const qel::analysis::effect::AnalysisUIData plain(*r->effect);
  EXPECT_FALSE(*a == plain);
  try {
    // UpdateFrom() needs a snapshot of its own kind. Equality merely answers false for the base
    // type, while taking over raises a ConfigError with this record.
    a->UpdateFrom(plain, *r->effect);
    FAIL() << "no error";
  } catch (const teskcore::config::ConfigError& error) {
    EXPECT_EQ(error.GetRecord().message, u"Invalid type conversion.");
    EXPECT_EQ(error.GetRecord().error_number, 105);
    EXPECT_EQ(error.GetRecord().error_group, 21);
    EXPECT_EQ(error.GetRecord().level, 1);
    EXPECT_TRUE(error.GetRecord().show_to_user);
  }
}

}  // namespace
}  // namespace vistrel::testing
