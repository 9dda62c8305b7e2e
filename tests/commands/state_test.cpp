// The tracker state: its fresh values, frame status codes, the largest focal
// length, change marks, and starting, collecting and cancelling solves.
#include <gtest/gtest.h>

#include <thread>

#include <boost/make_shared.hpp>

#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/effect/ProfileTrace.h"
#include "teskcore/testing/ManualExecutor.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/fake_reconstruction.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::DeletedTrackPoints;

// Checks how the tracker state starts a solve, reports on it while it exists and takes over its
// outcome. Plain states cover fresh values and caching. The fixture applies an effect with 250
// analysed frames and runs solves on a manual executor with a fake reconstruction. While the state
// holds a Solver, the solve status is the Solver's; PollSolveCompletion collects a finished one,
// storing its status, settings and results and letting the Solver go. Whether a new solve may
// start depends on that status and on whether the settings changed.
TEST(VistrelStateFresh, HasNoSolveAndTheDefaultSettings) {
  VistrelState state(640, 360, 1, 1);
  EXPECT_FALSE(state.GetSolveStatus().has_value());
  EXPECT_EQ(state.GetAverageReprojectionError(), -1.0);
  EXPECT_EQ(state.GetMaxReprojectionError(), -1.0);
  EXPECT_EQ(state.GetShotTypeUsed(), 1);
  EXPECT_EQ(state.GetSolveMethodSetting(), 1);
  EXPECT_EQ(state.GetSolveMethodUsed(), 1);
  EXPECT_EQ(state.GetOptMaxIterations(), 0u);
  EXPECT_EQ(state.GetOptKeyframeMaxIterations(), 1u);
  EXPECT_EQ(state.GetOptKeyframeSize(), 100u);
  Matrix4 origin;
  state.GetOriginMatrix(origin);
  EXPECT_EQ(origin, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // Two empty sets of deleted points share one identifier, so a fresh state matches a set in which
  // nothing was deleted.
  EXPECT_EQ(state.GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsSolved), DeletedTrackPoints().GetIdentifier());
}

TEST(VistrelStateFresh, AChangeMarkClearsTheCameraLayer) {
  VistrelState state(640, 360, 1, 1);
  state.SetCameraLayerId(12);
  const auto before = state.GetChangeIdentifier();
  // The mark does two things: it gives the state a new change identifier and resets the camera
  // layer to 0.
  state.MarkChanged();
  EXPECT_EQ(state.GetCameraLayerId(), 0u);
  EXPECT_NE(state.GetChangeIdentifier(), before);
}

TEST(VistrelStateFresh, TheLargestFocalLengthIsCachedUntilTheCamerasChange) {
  VistrelState state(640, 360, 1, 1);
  EXPECT_EQ(state.GetMaxFocalLength(), 0.0);
  auto cameras = boost::make_shared<CameraTransformMap>();
  (*cameras)[0].focalLength = 800.0;
  (*cameras)[1].focalLength = 950.0;
  (*cameras)[2].focalLength = -5.0;
  state.SetCameras(cameras);
  EXPECT_EQ(state.GetMaxFocalLength(), 950.0);
  (*cameras)[1].focalLength = 10.0;  // the cache holds, as nobody changes a shared map
  EXPECT_EQ(state.GetMaxFocalLength(), 950.0);
  auto other = boost::make_shared<CameraTransformMap>();
  (*other)[0].focalLength = 700.0;
  state.SetCameras(other);
  // 700 is below the earlier 950, so the new map must have dropped the cached value; a running
  // maximum would still say 950.
  EXPECT_EQ(state.GetMaxFocalLength(), 700.0);
}

class StateTest : public CommandsTest {
 protected:
  void SetUp() override {
    instance = &Apply();
    UseFootage(instance->effect->layer_id);
    // 250 frames set the bar for the solves here: more than 50 percent means at least 126 cameras.
    GiveTracks(*instance, 250);
  }
  VistrelState& S() { return *State(*instance); }
  std::int32_t StatusAt(std::int32_t frame) { return Records(*instance)->effect->GetAnalysisStatus(frame); }
  // The method and the three optimisation numbers are fixed, so a test can change the settings
  // through the shot type, the focal length or the deleted points.
  bool Start(std::int32_t shot_type = 1, double focal = 0.0, const DeletedTrackPoints& deleted = {}) {
    auto r = Records(*instance);
    return S().StartSolve(&r->in, &r->out, shot_type, focal, kTripodPan, 0, 1, 100, deleted);
  }
  void RunAll() {
    while (executor.RunOne()) {
    }
  }
  // A solve running on its own thread until it is cancelled.
  void StartRunning(std::int32_t shot_type = 1) {
    // Must come before the task runs, or the fake would answer at once and there would be no
    // running solve to look at.
    fake.WaitForCancel();
    ASSERT_TRUE(Start(shot_type));
    runner = std::thread([this] { executor.RunOne(); });
    while (!fake.Waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The cancel has to precede the join, since the fake holds the runner until it is cancelled. The
  // join has to happen because destroying a joinable std::thread ends the program; tests that
  // joined it themselves are skipped by the check.
  void TearDown() override {
    if (S().GetSolver()) S().GetSolver()->Cancel(true);
    if (runner.joinable()) runner.join();
  }

  lumora::driver::Instance* instance = nullptr;
  teskcore::testing::ManualExecutor executor;
  support::FakeReconstruction fake;
  std::thread runner;
};

// Each step changes one part of the state and leaves the earlier ones in place, so the codes show
// which part outranks which. The order of the steps therefore matters.
TEST_F(StateTest, FrameStatusCodes) {
  EXPECT_EQ(StatusAt(-1), 2);
  EXPECT_EQ(StatusAt(10), 13);  // analysed, nothing solved
  S().SetSolvePending(true);
  EXPECT_EQ(StatusAt(10), 6);
  // Pending is still set: with solve-after-analysis added, 6 becomes 5.
  S().SetSolveAfterAnalysis(true);
  EXPECT_EQ(StatusAt(10), 5);
  S().SetSolveCode(1);
  // The solve code outranks both flags above. It stays set, but has no effect on the code once the
  // solve is no longer pending.
  EXPECT_EQ(StatusAt(10), 7);
  S().SetSolvePending(false);
  auto cameras = boost::make_shared<CameraTransformMap>();
  (*cameras)[10] = {0, 0, 0, 0, 0, 0, 900.0};
  S().SetCameras(cameras);
  EXPECT_EQ(StatusAt(10), 8);
  // A frame without a camera falls back to 13 although a neighbour is solved.
  EXPECT_EQ(StatusAt(11), 13);
  S().SetSolveStatus(4);
  // A stored status of 4 hides the camera of frame 10, but a negative frame keeps its own code 2.
  EXPECT_EQ(StatusAt(10), 10);
  EXPECT_EQ(StatusAt(-1), 2);
  S().SetSolveStatus(5);
  // A stored status of 5 outranks even the negative frame and, at the end of the test, the missing
  // features.
  EXPECT_EQ(StatusAt(-1), 9);
  S().SetSolveStatus(0);
  S().SetFeatures({});
  EXPECT_EQ(StatusAt(10), 1);
  S().SetSolveStatus(5);
  EXPECT_EQ(StatusAt(10), 9);
}

TEST_F(StateTest, StartSolveWithNoSolverOrAfterASolvedOrCancelledOne) {
  fake.Answer(support::TripodReconstruction({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 900.0, {}), 3);
  ASSERT_TRUE(Start());
  EXPECT_EQ(S().GetSolveStatus(), kSolverPosted);
  // Shot type 2 is a changed setting, yet a task still in the queue is left alone.
  EXPECT_FALSE(Start(2));  // posted, not begun: not replaced, whatever changed
  RunAll();
  EXPECT_EQ(S().GetSolveStatus(), kSolverFailed);  // 10 of 250 frames
  fake.Answer(support::TripodReconstruction(std::vector<std::size_t>(), 900.0, {}), 3);
  // The failed Solver has not been collected, so it still holds its settings for the comparison.
  // AFailureCollectedStartsAgain shows the other case.
  EXPECT_FALSE(Start());  // the failure stands for the same settings
  EXPECT_TRUE(Start(2));  // a changed setting replaces it
  // This cancel returns with the task still queued; RunAll then lets it end as cancelled.
  S().GetSolver()->Cancel(true);
  RunAll();
  EXPECT_EQ(S().GetSolveStatus(), kSolverCancelled);
  EXPECT_TRUE(Start());
  std::vector<std::size_t> frames(250);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = i;
  // Setting the answer after Start is in time, because the task asks the fake when it runs.
  fake.Answer(support::TripodReconstruction(frames, 900.0, {}), 3);
  RunAll();
  EXPECT_EQ(S().GetSolveStatus(), kSolverSolved);
  EXPECT_TRUE(Start());  // solved: always starts again
}

TEST_F(StateTest, ARunningSolveKeepsRunningUnlessASettingChanged) {
  StartRunning();
  EXPECT_FALSE(Start());
  EXPECT_EQ(S().GetSolveStatus(), kSolverRunning);
  DeletedTrackPoints deleted;
  deleted.AddUserDeleted({3, 0});
  // Shot type and focal are those of the running solve; the one deleted point is the whole
  // difference. It is enough to cancel the old solve and replace it.
  std::thread starter([&] { EXPECT_TRUE(Start(1, 0.0, deleted)); });  // waits for the cancelled task
  starter.join();
  runner.join();
  // The runner calls RunOne once, for the old task, so the new one is still in the queue.
  EXPECT_EQ(S().GetSolveStatus(), kSolverPosted);
  // The applied identifier is taken when the solve starts, not when it is collected.
  EXPECT_EQ(S().GetDeletedPointsIdentifier(qel::analysis::kDeletedPointsApplied), deleted.GetIdentifier());
}

TEST_F(StateTest, AFailureCollectedStartsAgain) {
  fake.Throw();
  ASSERT_TRUE(Start());
  RunAll();
  auto r = Records(*instance);
  S().PollSolveCompletion(&r->in, &r->out);
  // Collecting drops the Solver but stores its failure. With no Solver left to compare settings
  // with, the same settings start again.
  EXPECT_FALSE(S().GetSolver());
  EXPECT_EQ(S().GetSolveStatus(), kSolverFailed);
  EXPECT_EQ(S().GetCameras(), nullptr);
  EXPECT_TRUE(Start());
}

TEST_F(StateTest, ALayerOfAnotherSizeGetsNoSolve) {
  host.Comp().FindLayer(instance->effect->layer_id)->width = 320;
  EXPECT_FALSE(Start());
  EXPECT_FALSE(S().GetSolver());
  // The refusal is recorded as stored status 4, the value that FrameStatusCodes sees as code 10.
  EXPECT_EQ(S().GetStoredSolveStatus(), 4);
}

TEST_F(StateTest, CancelWaitsForTheTaskAndDoesNotCollectIt) {
  StartRunning();
  auto r = Records(*instance);
  S().CancelSolve(&r->in, &r->out);
  runner.join();
  ASSERT_TRUE(S().GetSolver());
  // The Solver is still held, so this status comes from it, while the stored one below remains 0
  // until something collects the solve.
  EXPECT_EQ(S().GetSolveStatus(), kSolverCancelled);
  EXPECT_EQ(S().GetStoredSolveStatus(), 0);
}

struct ProfileLines {
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static const qel::effect::testing::ProfileTraceBackend* Backend() {
    static const qel::effect::testing::ProfileTraceBackend backend{
        [] { return 1; }, [](std::string_view, std::int32_t, bool) { return true; },
        [](std::string_view line) { Lines().emplace_back(line); }, [] { return 7u; }};
    return &backend;
  }
};

TEST_F(StateTest, CollectingWritesTheSolveLinesAndTakesTheSettings) {
  std::vector<std::size_t> frames(250);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = i;
  for (const std::int32_t shot_type : {1, 2}) {
    fake.Answer(support::TripodReconstruction(frames, 900.0, {}), 3);
    ASSERT_TRUE(Start(shot_type, 123.0));
    RunAll();
    // Installed after the solve has run, so the lines counted are those of the collecting.
    qel::effect::testing::SetProfileTraceBackend(ProfileLines::Backend());
    ProfileLines::Lines().clear();
    auto r = Records(*instance);
    S().PollSolveCompletion(&r->in, &r->out);
    // Taken out before the first assertion, since a failing ASSERT leaves the test at once and
    // would keep the backend in place for later tests.
    qel::effect::testing::SetProfileTraceBackend(nullptr);
    const auto& lines = ProfileLines::Lines();
    // The angle-of-view line is written for shot type 1 and left out for 2. The assertion also
    // guards the indexing below.
    ASSERT_EQ(lines.size(), shot_type == 1 ? 5u : 4u);
    EXPECT_NE(lines[0].find("Solve Method Used: Tripod Pan"), std::string::npos);
    EXPECT_NE(lines[1].find("AverageReprojectionError : "), std::string::npos);
    EXPECT_NE(lines[2].find("MaxReprojectionError : "), std::string::npos);
    if (shot_type == 1) {
      // 640 pixels at a 900-pixel focal: 2 atan(320 / 900) = 39.15 degrees.
      EXPECT_NE(lines[3].find("KnownFixedAngleOfView : 39.15"), std::string::npos) << lines[3];
    }
    EXPECT_NE(lines.back().find("Solve Time (seconds) : "), std::string::npos);
    EXPECT_EQ(S().GetShotTypeUsed(), shot_type);
    // The 123 passed to Start reaches the state unchanged, even though the solved focal is 900.
    EXPECT_EQ(S().GetKnownFocalLength(), 123.0);
    EXPECT_EQ(S().GetSolveMethodSetting(), kTripodPan);
    EXPECT_EQ(S().GetSolveMethodUsed(), kTripodPan);
    EXPECT_EQ(S().GetCameras()->size(), 250u);
    EXPECT_FALSE(S().IsSolvePending());
  }
}

TEST_F(StateTest, ACollectedFailureClearsTheResultsAndKeepsTheMethodUsed) {
  // Values that differ from a fresh state: without them, cleared cameras and a kept method would
  // look the same as ones never set.
  S().SetSolveMethodUsed(4);
  S().SetCameras(boost::make_shared<CameraTransformMap>());
  fake.Throw();
  ASSERT_TRUE(Start());
  RunAll();
  qel::effect::testing::SetProfileTraceBackend(ProfileLines::Backend());
  ProfileLines::Lines().clear();
  auto r = Records(*instance);
  S().PollSolveCompletion(&r->in, &r->out);
  qel::effect::testing::SetProfileTraceBackend(nullptr);
  // A failure writes its one line in place of the method, error and time lines of a success.
  ASSERT_EQ(ProfileLines::Lines().size(), 1u);
  EXPECT_NE(ProfileLines::Lines()[0].find("Solve Failed!"), std::string::npos);
  EXPECT_EQ(S().GetCameras(), nullptr);
  EXPECT_EQ(S().GetScenePoints(), nullptr);
  EXPECT_EQ(S().GetSolveMethodUsed(), 4);
}

}  // namespace
}  // namespace vistrel::testing
