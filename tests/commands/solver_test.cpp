// The camera-solve task: the steps around the reconstruction as pure
// functions, and the Solver's life on a manual executor with a stand-in
// reconstruction (cancel, failure, the success percentage, the wait of its
// destruction) and on the real entry with a tripod shot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <boost/make_shared.hpp>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"
#include "plugin/effect/Vistrel/state/Solver.h"
#include "solvix/math/rodrigues.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskcore/testing/ManualExecutor.h"
#include "tests/effect/host_fixture.h"
#include "tests/support/fake_reconstruction.h"
#include "tests/support/scene.h"

namespace vistrel::testing {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;

// Checks a camera solve from the table of tracked cells to the finished cameras. The tests without
// a fixture call the steps around the reconstruction directly: cutting the table into segments,
// choosing modes, preparing the intrinsics and converting the result. The fixture builds a Solver
// whose posted task runs when a test calls the executor, so the test decides the order of start,
// cancel and destruction. A fake reconstruction gives the answers and records what it was passed,
// until the last test puts the real entry back. A started Solver needs its task run before it is
// destroyed, or the destruction blocks.
TEST(TrackSegments, StartsContinueAndGapsOfAColumn) {
  // Column 0 runs 1, 0, 0, -1, 0; column 1 starts twice.
  const std::int32_t statuses[5][2] = {{1, -1}, {0, 1}, {0, 0}, {-1, 2}, {0, 0}};
  std::vector<Cell> table;
  // The table is row-major: one row per frame, one cell per column, so frame f of column c is cell
  // 2 * f + c.
  for (const auto& row : statuses)
    for (const std::int32_t s : row) table.push_back({0.0f, 0.0f, s, 0});
  // Ten is one segment per cell of the 2 by 5 table, so the output cannot run past the buffer.
  std::vector<solvix::track_segment> segments(10);
  ASSERT_EQ(build_track_segments(table.data(), 2, 5, segments.data()), 3u);
  // The end frame is exclusive: the -1 in row 3 closes the segment as [0, 3). The 0 in row 4
  // follows that gap and opens nothing, as a 0 can continue a track but not start one.
  EXPECT_EQ((std::array{segments[0].column, segments[0].first_frame, segments[0].end_frame}), (std::array{0, 0, 3}));
  EXPECT_EQ((std::array{segments[1].column, segments[1].first_frame, segments[1].end_frame}), (std::array{1, 1, 3}));
  // The status 2 in row 3 is a start as well. It closes [1, 3) without a gap between and opens [3,
  // 5), which ends with the table. Segments come out column by column.
  EXPECT_EQ((std::array{segments[2].column, segments[2].first_frame, segments[2].end_frame}), (std::array{1, 3, 5}));
  EXPECT_EQ(build_track_segments(table.data(), 2, 0, segments.data()), 0u);
}

TEST(SolveModes, ShotTypesSolveMethodsAndTheMethodThatRan) {
  for (const auto& [shot, mode] : {std::pair{1, 1u}, {2, 2u}, {3, 0u}, {4, 0u}, {0, 0u}}) {
    EXPECT_EQ(IntrinsicModeOf(shot), mode) << shot;
  }
  // Methods 3, 4 and 5 ask for modes 1, 2 and 3; the other values listed, 6 among them, fall back
  // to 0.
  for (const auto& [method, mode] : {std::pair{1, 0u}, {2, 0u}, {3, 1u}, {4, 2u}, {5, 3u}, {6, 0u}}) {
    EXPECT_EQ(AlgoModeOf(method), mode) << method;
  }
  // The way back from the reconstruction's result to a method: 1, 2 and 3 give 3, 4 and 5, the
  // inverse of AlgoModeOf on those values. Results 0 and -1 name no such method and read as 1.
  for (const auto& [result, used] : {std::pair{1, 3}, {2, 4}, {3, 5}, {0, 1}, {-1, 1}}) {
    EXPECT_EQ(SolveMethodUsedOf(result), used) << result;
  }
}

TEST(SolvePreparation, IntrinsicsSpacingOverridesAndFullWidthSizes) {
  // Three frames of two columns, all with status -1, so no track ever starts and the segment list
  // stays empty.
  const std::vector<Cell> table(3 * 2, Cell{0.0f, 0.0f, -1, 0});
  SolveSettings s;
  s.width = 1920;
  s.height = 1080;
  s.frameRate = 25.0;
  s.optMaxIterations = 4;
  s.optKeyframeMaxIterations = 5;
  s.optKeyframeSize = 60;
  const PreparedSolve fixed = PrepareSolve(s, table.data(), 2, 3);
  EXPECT_EQ(fixed.intrinsic_mode, 1u);
  EXPECT_EQ(fixed.focal, 1500.0);
  EXPECT_EQ(fixed.cx, 960.0);
  EXPECT_EQ(fixed.cy, 540.0);
  // Half the frame rate, rounded up: 25 / 2 = 12.5 becomes 13. With kTripodPan the spacing below
  // is the whole rate, 25.
  EXPECT_EQ(fixed.params.keyframe_frequency, 13u);
  EXPECT_EQ(fixed.params.final_sba_max_iterations, 4u);
  EXPECT_EQ(fixed.params.opt_keyframe_sba_max_iterations, 5u);
  EXPECT_EQ(fixed.params.opt_keyframe_size, 60u);
  EXPECT_TRUE(fixed.segments.empty());

  s.shotType = kSpecifyAngleOfView;
  s.knownFocalLength = 777.0;
  s.solveMethod = kTripodPan;
  const PreparedSolve specified = PrepareSolve(s, table.data(), 2, 3);
  EXPECT_EQ(specified.intrinsic_mode, 0u);
  EXPECT_EQ(specified.focal, 777.0);
  EXPECT_EQ(specified.params.keyframe_frequency, 25u);
  // The known focal is of the displayed width; the layer's own is a times less.
  s.pixelAspect = 2.0;
  // 777 / 2 = 388.5: the known focal is divided by the pixel aspect before it reaches the
  // reconstruction.
  EXPECT_EQ(PrepareSolve(s, table.data(), 2, 3).focal, 388.5);
  s.shotType = kFixedAngleOfView;
  // The pixel aspect is still 2.0 here, yet the focal of a fixed angle of view stays at 1500. The
  // division applies to the focal the user gives.
  EXPECT_EQ(PrepareSolve(s, table.data(), 2, 3).focal, 1500.0);
  s.shotType = kSpecifyAngleOfView;
  s.pixelAspect = 1.0;

  // Sizes are not cut to 16 bits: a 40000-pixel layer is solved at its width.
  s.width = 40000;
  // 40000 is above 32767, the largest signed 16-bit value, so a narrowing anywhere on the way
  // would show in the width and in the centre, 40000 / 2 = 20000.
  const PreparedSolve wide = PrepareSolve(s, table.data(), 2, 3);
  EXPECT_EQ(wide.width, 40000);
  EXPECT_EQ(wide.cx, 20000.0);
  SolveSettings narrow;
  narrow.width = 1920;
  narrow.height = 1080;
  narrow.frameRate = 25.0;
  // The robust sigma grows with the layer: the 40000-pixel one must get a larger value than the
  // 1920-pixel one.
  EXPECT_GT(wide.params.robust_sigma, PrepareSolve(narrow, table.data(), 2, 3).params.robust_sigma);
}

// Converts 20 random cameras at pixel aspects 1 and 2. The angles are checked by rebuilding the
// matrix from them, not against expected angles, because different angle triples can describe one
// rotation.
TEST(CameraConversion, RotationValuesRebuildTheRotationAndPixelAspectScales) {
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_euclidean;
  // The fixed seed gives the same cameras on each run, so a failure can be repeated.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> angle(-1.5, 1.5);
  for (std::size_t frame = 0; frame < 20; ++frame) {
    solvix::nview_camera c;
    const double rodrigues[3] = {angle(rng), angle(rng), angle(rng)};
    solvix::rodrigues(rodrigues, c.rotation.data());
    c.translation = {angle(rng), angle(rng), angle(rng)};
    c.focal = 1000.0 + static_cast<double>(frame);
    r.cameras[frame] = c;
  }
  const CameraTransformMap square = ConvertCameras(r, 1.0);
  const CameraTransformMap wide = ConvertCameras(r, 2.0);
  for (const auto& [frame, c] : r.cameras) {
    const CameraTransform& t = square.at(frame);
    M_Matrix4 rebuilt;
    ASSERT_EQ(M_IdentityMatrix4(rebuilt), 0);
    // The rebuild starts from the identity and applies the angles through the XYZ helper. The
    // angles are meaningful in that order of axes; another order would give another matrix.
    ASSERT_EQ(M_RotateMatrix4XYZPlus(t.rotationX, t.rotationY, t.rotationZ, 0, rebuilt), 0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(rebuilt[i][j], c.rotation[3 * i + j], 1e-12);
    // The centre -R^T t.
    for (int j = 0; j < 3; ++j) {
      // The camera maps a point X to R X + t, so its centre is where that is zero, X = -R^T t. The
      // rotation is row-major, so stepping i with j fixed walks down a column, which applies the
      // transpose.
      double centre = 0.0;
      for (int i = 0; i < 3; ++i) centre -= c.rotation[3 * i + j] * c.translation[i];
      EXPECT_NEAR((std::array{t.positionX, t.positionY, t.positionZ})[j], centre, 1e-12);
    }
    EXPECT_EQ(t.focalLength, c.focal);
    // On wide pixels x shrinks by the aspect and the focal grows by it, while y is untouched.
    // Exact comparison holds because scaling a double by 2 does not round.
    EXPECT_EQ(wide.at(frame).positionX, t.positionX / 2.0);
    EXPECT_EQ(wide.at(frame).positionY, t.positionY);
    EXPECT_EQ(wide.at(frame).focalLength, 2.0 * c.focal);
  }
  const std::vector<solvix::track_segment> segments = {{3, 0, 2, 9}, {1, 1, 0, 4}};
  r.points3d = {{1.0, 2.0, 3.0}, {-4.0, 5.0, 6.0}};
  // Point i belongs to segment points3d_tracks[i], not to segment i. Point 0 therefore takes
  // frames 0 to 4 and column 1 from the second segment, and point 1 takes frames 2 to 9 and column
  // 3 from the first. The x values are halved for the aspect of 2: 1 becomes 0.5 and -4 becomes
  // -2.
  r.points3d_tracks = {1, 0};
  const ScenePointVector points = ConvertScenePoints(r, segments, 2.0);
  EXPECT_EQ(points, (ScenePointVector{{0.5, 2.0, 3.0, 0, 4, 1}, {-2.0, 5.0, 6.0, 2, 9, 3}}));
}

TEST(SuccessPercentage, MoreThanTheThresholdOfTheAnalysedFramesMustBeSolved) {
  // The comparison is strict: 50 of 100 is exactly the threshold and fails, 51 passes. For the
  // same reason 100 of 100 does not pass a threshold of 100.
  EXPECT_FALSE(EnoughFramesSolved(50, 100, 50));
  EXPECT_TRUE(EnoughFramesSolved(51, 100, 50));
  EXPECT_TRUE(EnoughFramesSolved(1, 100, 0));
  EXPECT_FALSE(EnoughFramesSolved(100, 100, 100));
  auto& db = teskcore::debug::DebugDatabase::Instance();
  // With no entry set the threshold is 50, which the Solver tests below count on.
  EXPECT_EQ(SolveSuccessThreshold(), 50);
  db.SetEntry("VistrelSolveSucessPercentage", "75 per cent");
  // The leading digits are read and the rest is ignored; text without leading digits gives 0.
  EXPECT_EQ(SolveSuccessThreshold(), 75);
  db.SetEntry("VistrelSolveSucessPercentage", "most");
  EXPECT_EQ(SolveSuccessThreshold(), 0);
  // The database is a shared instance, so the entry would outlive this test. Left at "most" it
  // would make the threshold 0, and the 50-of-100 solve below would succeed.
  db.RemoveEntry("VistrelSolveSucessPercentage");
}

// A Solver over a table of `frames` rows of 2 slots, one track in slot 0.
class SolverTest : public EffectHostTest {
 protected:
  // Slot 0 starts in frame 0 and continues to the last row, giving the segment [0, frames); slot 1
  // stays at -1 and gives none. The settings after the table must agree with the first call in
  // SettingsDifferByEveryComparedSetting, which expects no difference from them.
  std::unique_ptr<Solver> Make(std::int32_t frames, std::int32_t width = 640, double aspect = 1.0) {
    qel::analysis::AllFeatures table;
    table.NumFeatures = 2;
    table.NumFrames = frames;
    table.features = boost::make_shared<qel::analysis::FeatureTable>(static_cast<std::size_t>(2 * frames),
                                                                      Cell{1.0f, 2.0f, -1, 0});
    for (std::int32_t f = 0; f < frames; ++f) (*table.features)[2 * f].status = f == 0 ? 1 : 0;
    return std::make_unique<Solver>(width, 360, aspect, 25.0, table, 2, 0, frames, kFixedAngleOfView, 0.0,
                                    kTripodPan, 0, 1, 100, teskcore::utility::Guid{}, &in, &out);
  }
  // Runs queued tasks on the calling thread until none is left, then asks the gate without
  // waiting. A failed assertion here returns from Finish alone; the calling test goes on.
  void Finish(Solver& solver) {
    while (executor.RunOne()) {
    }
    ASSERT_TRUE(solver.GetGate()->PassThrough(0));
  }

  // Neither the executor nor the fake is passed to the Solver by Make; both take effect by
  // existing in the fixture.
  teskcore::testing::ManualExecutor executor;
  support::FakeReconstruction fake;
};

TEST_F(SolverTest, TooFewSolvedFramesFailAndEnoughSucceed) {
  // One camera on either side of the default threshold: 50 of 100 frames is not more than 50
  // percent, 51 is.
  for (const auto& [cameras, status] : {std::pair{50, kSolverFailed}, {51, kSolverSolved}}) {
    std::vector<std::size_t> frames(static_cast<std::size_t>(cameras));
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = i;
    // The answer's 3 is the result that reads back as kTripodPan. The one scene point lies on
    // track 0, whose segment ends at 100, hence the endFrame below.
    fake.Answer(support::TripodReconstruction(frames, 900.0, {0}), 3);
    auto solver = Make(100);
    solver->Start();
    // Start queues the task and returns; the status cannot move on before Finish runs it.
    EXPECT_EQ(solver->GetStatus(), kSolverPosted);
    Finish(*solver);
    EXPECT_EQ(solver->GetStatus(), status) << cameras;
    if (status == kSolverSolved) {
      EXPECT_EQ(solver->GetCameras()->size(), 51u);
      ASSERT_EQ(solver->GetScenePoints()->size(), 1u);
      EXPECT_EQ(solver->GetScenePoints()->front().endFrame, 100);
      EXPECT_EQ(solver->GetSolveMethodUsed(), kTripodPan);
    }
  }
}

TEST_F(SolverTest, AnUnsolvedModeOrAnExceptionFails) {
  // All three frames have a camera, so the success percentage is met and the projective mode is
  // what makes the solve fail.
  solvix::nview_reconstruction projective = support::TripodReconstruction({0, 1, 2}, 900.0, {});
  projective.mode = solvix::mode_projective;
  fake.Answer(projective, 1);
  auto unsolved = Make(3);
  unsolved->Start();
  Finish(*unsolved);
  EXPECT_EQ(unsolved->GetStatus(), kSolverFailed);
  // The failed solve reports 1, whereas a result of 1 read through SolveMethodUsedOf would be 3.
  EXPECT_EQ(unsolved->GetSolveMethodUsed(), 1);

  // The exception must end inside the task as a failed status and still open the gate; if it
  // escaped, it would come out of RunOne in Finish.
  fake.Throw();
  auto thrown = Make(3);
  thrown->Start();
  Finish(*thrown);
  EXPECT_EQ(thrown->GetStatus(), kSolverFailed);
}

// A cancelled task still has to be run: that is what opens the gate. It then ends without calling
// the reconstruction.
TEST_F(SolverTest, ACancelBeforeTheStartEndsCancelledWithTheGateOpen) {
  auto solver = Make(3);
  solver->Start();
  solver->Cancel(false);
  solver->Cancel(true);
  Finish(*solver);
  EXPECT_EQ(solver->GetStatus(), kSolverCancelled);
  EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(SolverTest, DestructionWaitsForAPostedTaskThatHasNotBegun) {
  auto solver = Make(3);
  solver->Start();
  std::atomic<bool> destroyed{false};
  // The destruction needs a thread of its own. It blocks until the task has ended, and this thread
  // is the one that runs the task, so a reset here would never return.
  std::thread destroyer([&] {
    solver.reset();
    destroyed = true;
  });
  // Gives the destroyer time to cancel and start waiting. If RunOne came before the cancel, the
  // task would reach the reconstruction and the check for no calls would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  EXPECT_TRUE(executor.RunOne());  // the task starts after the cancel and ends at once
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(SolverTest, ACancelStopsARunningSolveAtItsNextProgressCallback) {
  fake.WaitForCancel();
  auto solver = Make(3);
  solver->Start();
  // The fake holds the call until it is cancelled, so RunOne would not return on this thread. Once
  // the fake reports that it is waiting, the task is surely inside the reconstruction and the
  // status can be checked.
  std::thread runner([&] { executor.RunOne(); });
  while (!fake.Waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(solver->GetStatus(), kSolverRunning);
  EXPECT_FALSE(solver->GetGate()->PassThrough(0));
  solver->Cancel(true);
  // An argument of 0 above returned at once with the gate still shut; -1 waits here until the
  // cancelled task opens it.
  EXPECT_TRUE(solver->GetGate()->PassThrough(-1));
  runner.join();
  EXPECT_EQ(solver->GetStatus(), kSolverCancelled);
}

TEST_F(SolverTest, ARefusedSuiteMakesNoSolver) {
  host.Refuse("LF QX Private Effect Suite", 3);
  try {
    // The refusal surfaces as an exception from the Solver's constructor, so no object exists and
    // nothing was posted that would need running.
    Make(3);
    FAIL() << "no refusal";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, 13);
  }
  EXPECT_EQ(out.out_flags & 0x100, 0x100);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
}

TEST_F(SolverTest, TheReconstructionGetsTheSettingsAtFullSize) {
  fake.Answer(support::TripodReconstruction({0, 1, 2}, 900.0, {}), 3);
  auto solver = Make(3, 40000, 2.0);
  solver->Start();
  Finish(*solver);
  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].width, 40000);
  EXPECT_EQ(calls[0].cx, 20000.0);
  EXPECT_EQ(calls[0].aspect, 2.0);
  EXPECT_EQ(calls[0].algo_mode, 3u);
  EXPECT_EQ(calls[0].params.keyframe_frequency, 25u);
  EXPECT_EQ(calls[0].grid_columns, 2u);
  EXPECT_EQ(calls[0].end_frame, 3u);
  EXPECT_TRUE(calls[0].segments.empty());  // the only track is shorter than 5 frames
  // The result is scaled back to the displayed width: 900 * 2 = 1800.
  EXPECT_EQ(solver->GetCameras()->at(0).focalLength, 1800.0);
}

TEST_F(SolverTest, PollUpdateCountsAfterTicksAndTheInterval) {
  auto solver = Make(3);
  EXPECT_EQ(solver->PollUpdate(0.0), 0u);  // no ticks yet
  solver->CheckCancel();
  // Lets some time pass, so that an interval of 0 has surely gone by when the next poll looks at
  // the ticks.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The poll that takes the ticks still returns the old count; the new one shows from the next
  // poll on.
  EXPECT_EQ(solver->PollUpdate(0.0), 0u);
  EXPECT_EQ(solver->PollUpdate(0.0), 1u);  // the ticks were taken
  solver->CheckCancel();
  EXPECT_EQ(solver->PollUpdate(1000.0), 1u);
}

TEST_F(SolverTest, SettingsDifferByEveryComparedSetting) {
  auto solver = Make(3);
  const teskcore::utility::Guid none;
  teskcore::utility::Guid other;
  other.Data1 = 1;
  // The baseline repeats what Make passed. Each call below changes one argument of it, so a true
  // result can come from that argument alone.
  EXPECT_FALSE(solver->SettingsDiffer(640, 360, 2, 0, 3, 1, 0.0, 5, 0, 1, 100, none));
  EXPECT_TRUE(solver->SettingsDiffer(641, 360, 2, 0, 3, 1, 0.0, 5, 0, 1, 100, none));
  EXPECT_TRUE(solver->SettingsDiffer(640, 360, 3, 0, 3, 1, 0.0, 5, 0, 1, 100, none));
  EXPECT_TRUE(solver->SettingsDiffer(640, 360, 2, 1, 3, 1, 0.0, 5, 0, 1, 100, none));
  // The focal length is compared without a tolerance that would swallow 1e-9.
  EXPECT_TRUE(solver->SettingsDiffer(640, 360, 2, 0, 3, 1, 1e-9, 5, 0, 1, 100, none));
  EXPECT_TRUE(solver->SettingsDiffer(640, 360, 2, 0, 3, 1, 0.0, 5, 0, 1, 99, none));
  EXPECT_TRUE(solver->SettingsDiffer(640, 360, 2, 0, 3, 1, 0.0, 5, 0, 1, 100, other));
}

// The real entry on a tripod pan: every frame solved as Tripod Pan. The
// angle of view is given as the focal length of the displayed width, so on
// twice-wide pixels the layer's own focal is half of it and the solved
// cameras give back the focal length asked for.
TEST_F(SolverTest, ATripodShotSolvesThroughTheRealEntry) {
  // Takes out the fake that the fixture put in, so the solves below run the real reconstruction.
  Solver::ReplaceReconstructionEntry(nullptr);
  constexpr double kDisplayFocal = 1500.0;
  for (const double aspect : {1.0, 2.0}) {
    SCOPED_TRACE(aspect);
    support::SceneRecipe scene;
    scene.kind = support::SceneKind::tripod;
    scene.frames = 40;
    scene.focal = kDisplayFocal / aspect;
    scene.aspect = aspect;
    scene.points = 1500;
    scene.slots = 200;
    scene.live_tracks = 150;
    // Tracks of at least 20 frames are well above the 5 a track needs to become a segment.
    scene.min_track_length = 20;
    scene.max_track_length = 40;
    scene.noise_sigma = 0.2;
    scene.pan_degrees = 10.0;
    const support::Shot shot = support::make_shot(scene);
    qel::analysis::AllFeatures table;
    table.NumFeatures = scene.slots;
    table.NumFrames = scene.frames;
    table.features = boost::make_shared<qel::analysis::FeatureTable>(shot.cells.size());
    // The cells are copied as raw bytes, so the scene's cell type must have the layout of Cell,
    // and the table must already hold as many cells as the shot.
    std::memcpy(table.features->data(), shot.cells.data(), shot.cells.size() * sizeof(Cell));
    Solver solver(scene.width, scene.height, aspect, 24.0, table, static_cast<std::uint64_t>(scene.slots), 0,
                  scene.frames, kSpecifyAngleOfView, kDisplayFocal, kTripodPan, 0, 1, 100,
                  teskcore::utility::Guid{}, &in, &out);
    solver.Start();
    Finish(solver);
    ASSERT_EQ(solver.GetStatus(), kSolverSolved);
    EXPECT_EQ(solver.GetSolveMethodUsed(), kTripodPan);
    EXPECT_EQ(solver.GetCameras()->size(), 40u);
    for (const auto& [frame, c] : *solver.GetCameras()) {
      EXPECT_EQ(c.positionX, 0.0);
      // The given focal is kept, not refined: at aspect 2 it goes in as 1500 / 2 = 750 and comes
      // back as 750 * 2 = 1500, despite the noise in the tracks.
      EXPECT_NEAR(c.focalLength, kDisplayFocal, 1e-9);
    }
    EXPECT_GE(solver.GetAverageReprojectionError(), 0.0);
    EXPECT_LT(solver.GetAverageReprojectionError(), 1.0);
    EXPECT_LE(solver.GetAverageReprojectionError(), solver.GetMaxReprojectionError());
  }
}

}  // namespace
}  // namespace vistrel::testing
