// The stand-in server tracking rendered footage: accuracy against the true
// projections, clean failures, stopping, and two clients at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "pivora/PivoraTesting.h"
#include "qel/client/Client.h"
#include "qel/client/Manager.h"
#include "server/AnalysisServer.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/server/rendered_footage.h"
#include "tests/support/damaged_video.h"
#include "tests/support/effect_tracking_defaults.h"
#include "tests/support/track_accuracy.h"
#include "tests/teskcore/watchdog.h"

namespace vistrel::server_testing {
namespace {

using namespace std::chrono_literals;
using qel::client::Client;
using qel::client::JobStatus;
using qel::client::Manager;
using support::SceneKind;
using support::TrackTable;
using teskcore::utility::Guid;
using Rational = boost::rational<std::int64_t>;
namespace fs = std::filesystem;

// States above 1 are final: these two and 2, which a cancelled job reports. 0 and 1 mean the job
// is still under way.
constexpr std::int32_t kFailed = 3;
constexpr std::int32_t kComplete = 4;

// The static is set up on the first call, so the folder is made once and every later call returns
// the same path. The random suffix keeps test processes running side by side apart.
fs::path FootageRoot() {
  static const fs::path root = [] {
    std::random_device random;
    const fs::path dir = fs::temp_directory_path() / ("vistrel-footage-jobs-" + std::to_string(random()));
    fs::create_directories(dir);
    return dir;
  }();
  return root;
}
::testing::Environment* const remove_footage = ::testing::AddGlobalTestEnvironment(new RemovedAfterTheTests(FootageRoot));

// The table of a job's results, cells as the wire carried them.
TrackTable TableOf(const qel::analysis::AllFeatures& results) {
  // Callers check results and its features pointer first, because the loop below dereferences it.
  TrackTable table;
  table.first_frame = results.StartFrame;
  // One past the last frame: a start of 0 with 24 frames gives 24.
  table.end_frame = results.StartFrame + results.NumFrames;
  table.points = results.NumFeatures;
  for (const auto& f : *results.features) table.cells.push_back({f.x, f.y, f.status, f.fourth});
  return table;
}

class FootageJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    pivora::testing::Reset();
    pivora::testing::SetExtraServerArguments({});  // no --trk: jobs track their footage
    manager_ = new Manager();
    // A failed connection is fatal here: the test body is skipped, while TearDown still runs.
    ASSERT_TRUE(manager_->Connect());
    scratch_ = FootageRoot() / ("scratch-" + std::to_string(std::random_device()()));
    fs::create_directories(scratch_);
  }

  // Connections go first, then the manager, and only then is the testing state reset, so no
  // connection of one test reaches into the next.
  void TearDown() override {
    while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
    manager_.reset();
    pivora::testing::Reset();
    std::error_code ignored;
    // The error_code overload reports a folder it cannot remove instead of throwing, so leftovers
    // do not fail a test that passed.
    fs::remove_all(scratch_, ignored);
  }

  static qel::analysis::JobInputParameters Input(const fs::path& project, std::int64_t first, std::int64_t frames) {
    qel::analysis::JobInputParameters input;
    input.ProjectPath = teskcore::utility::UTF8to16(project.string());
    input.FieldType = 0;
    // Times are exact fractions of a second, so frame n lies at n / kFootageRate with no rounding.
    // A request for frames 0 to 9 has a start of 0, a duration of 10 / kFootageRate and a step of
    // one frame.
    input.StartTime = Rational(first, kFootageRate);
    input.Duration = Rational(frames, kFootageRate);
    input.StepTime = Rational(1, kFootageRate);
    return input;
  }

  // Without a range the job covers the whole clip. The selector and tracker settings are derived
  // from the footage size, so jobs on the same clip differ only in their range.
  static Guid Start(Client& client, const fs::path& project, std::int64_t first = 0,
                    std::int64_t frames = kFootageFrames) {
    return client.CreateJob(Input(project, first, frames),
                            support::effect_selector_defaults(kFootageWidth, kFootageHeight),
                            support::effect_tracker_defaults(kFootageHeight));
  }

  // Polls without blocking, as the host's idle poll does, until a final
  // state; the first poll waits, so no status of an earlier job answers it.
  static JobStatus PollToTheEnd(Client& client, const Guid& job) {
    JobStatus status;
    // The sleeps alone add up to at least 30 seconds, against the watchdog's 120, which leaves
    // room for a stuck job to be reported below.
    for (int i = 0; i < 30000; ++i) {
      status = client.GetJobStatus(job, i > 0);
      if (status.jobState > 1) return status;
      std::this_thread::sleep_for(1ms);
    }
    // A fatal ASSERT needs a void function, so this records the failure and hands back the last
    // status, whose state then fails the caller's own check too.
    ADD_FAILURE() << "the job never ended";
    return status;
  }

  // Declared first, so it is built before the other members and destroyed after them, and its time
  // covers SetUp, the test body and TearDown together.
  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(120), "footage jobs test"};
  boost::intrusive_ptr<Manager> manager_;
  fs::path scratch_;
};

class FootageAccuracy : public FootageJobs, public ::testing::WithParamInterface<SceneKind> {};

// Every track follows the point of the patch it started on: well inside a
// tenth of a pixel in the median, and no track slides onto another patch.
TEST_P(FootageAccuracy, TracksFollowTheTrueProjections) {
  const RenderedFootage& shot = Rendered(FootageRoot(), GetParam());
  Client client(manager_);
  const Guid job = Start(client, shot.project);
  ASSERT_FALSE(job.IsNil());
  const JobStatus status = PollToTheEnd(client, job);
  // The failure text is printed with the state, since the number 3 alone would not say why a job
  // failed.
  ASSERT_EQ(status.jobState, kComplete) << client.GetJobFailureZString(job);
  EXPECT_EQ(status.renderTime, Rational(kFootageFrames, kFootageRate));
  const auto results = client.GetJobResults(job);
  ASSERT_TRUE(results && results->features);
  EXPECT_EQ(results->StartFrame, 0);
  EXPECT_EQ(results->NumFrames, kFootageFrames);
  // This counts slots, not tracks: a slot whose track has ended can start another one, as the scan
  // at the end of this test checks.
  EXPECT_EQ(results->NumFeatures, 500);
  // One cell for each slot on each frame. The table is read by row and slot below, so a wrong size
  // has to stop the test here.
  ASSERT_EQ(results->features->size(), std::size_t{500} * kFootageFrames);

  const TrackTable table = TableOf(*results);
  const support::TrackAccuracy accuracy = support::measure_tracks(shot.corners, table);
  EXPECT_GT(accuracy.tracks, 300u);
  // Integer division rounds the bound down: of 301 tracks, 285 must match.
  EXPECT_GE(accuracy.matched, accuracy.tracks * 95 / 100) << "tracks start on the patches";
  EXPECT_LE(accuracy.median_px, 0.1);
  EXPECT_GE(accuracy.within_half_px, 0.95);
  EXPECT_EQ(accuracy.jumps, 0u);

  // Slots are reused: some slot starts a second track after its first ended,
  // and no track is shorter than the five frames the effect asks for.
  std::size_t reused = 0;
  for (std::int32_t slot = 0; slot < table.points; ++slot) {
    int starts = 0, length = 0;
    // Goes one row past the last frame, where the made-up status -1 ends a track that was still
    // running. Without that row, the length of a track reaching the end of the clip would never be
    // checked.
    for (std::int64_t row = 0; row <= table.frames(); ++row) {
      const std::int32_t s = row < table.frames() ? table.at(row, slot).status : -1;
      // Anything but a continuation closes the running track, a new start included. This must come
      // before the start is counted, or a track starting right behind another would wipe out the
      // length of the first unchecked.
      if (length > 0 && s != support::TrackCell::kContinue) {
        EXPECT_GE(length, 5) << "slot " << slot << " row " << row;
        length = 0;
      }
      // The starting row counts as the first frame, so a start followed by four continuations has
      // length 5 and just passes.
      if (s >= 1) ++starts, length = 1;
      else if (s == support::TrackCell::kContinue) ++length;
    }
    // Adds one for a slot with two or more starts, however many there were.
    reused += starts > 1;
  }
  EXPECT_GT(reused, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shots, FootageAccuracy, ::testing::Values(SceneKind::tripod, SceneKind::general),
                         [](const auto& param_info) { return std::string(support::to_string(param_info.param)); });

TEST_F(FootageJobs, BadFootageFailsWithItsMessageAndTheNextJobSucceeds) {
  const RenderedFootage& shot = Rendered(FootageRoot(), SceneKind::general);
  // A copy of the first ten frames with the sixth cut short.
  const fs::path truncated = scratch_ / "truncated";
  fs::create_directories(truncated);
  for (int i = 0; i < 10; ++i)
    fs::copy_file(shot.dir / support::footage_frame_name(i), truncated / support::footage_frame_name(i));
  // The file is still there but holds only 300 bytes, so it fails in decoding and not in the
  // lookup, which the gapped copy covers.
  fs::resize_file(truncated / support::footage_frame_name(5), 300);
  // And one with the sixth missing.
  const fs::path gapped = scratch_ / "gapped";
  // The copy brings the shortened sixth frame along. Removing that same file leaves the gap as the
  // only fault.
  fs::copy(truncated, gapped);
  fs::remove(gapped / support::footage_frame_name(5));
  // The frames themselves are good here, so only the count of 0 can fail the job.
  lumora::footage::TemporaryProject zero = ProjectFor(shot.dir, 0);
  lumora::footage::TemporaryProject folder = ProjectFor(shot.dir, kFootageFrames);
  // The scratch folder exists, so the job must fail over what the path is and not over a path that
  // leads nowhere.
  folder.footage = scratch_.string();
  const struct {
    const char* what;
    fs::path project;
    // Matched as a part of the failure text, so the server may put more words around it.
    std::string message;
  } cases[] = {
      {"missing project", scratch_ / "nowhere.qxp", "does not exist"},
      {"project that is a folder", scratch_, "is not a regular file"},
      {"truncated frame", WriteProject(scratch_ / "truncated.qxp", ProjectFor(truncated, 10)),
       "cannot decode " + (truncated / support::footage_frame_name(5)).string()},
      {"missing frame", WriteProject(scratch_ / "gapped.qxp", ProjectFor(gapped, 10)),
       "there is no " + (gapped / support::footage_frame_name(5)).string()},
      {"zero-frame clip", WriteProject(scratch_ / "zero.qxp", zero), "has no frames"},
      {"footage that is a folder", WriteProject(scratch_ / "folder.qxp", folder), "is not a file"},
  };
  // One client runs all the cases in turn, so each failure must leave it able to start the next
  // job.
  Client client(manager_);
  for (const auto& c : cases) {
    const Guid job = Start(client, c.project, 0, 10);
    // Even a bad project gets a job id. The fault shows only later, in the job's state and failure
    // text.
    ASSERT_FALSE(job.IsNil()) << c.what;
    EXPECT_EQ(PollToTheEnd(client, job).jobState, kFailed) << c.what;
    const std::string failure = client.GetJobFailureZString(job);
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.what << ": " << failure;
  }
  const Guid good = Start(client, shot.project, 0, 10);
  EXPECT_EQ(PollToTheEnd(client, good).jobState, kComplete) << client.GetJobFailureZString(good);
}

// A video whose header claims more frames than it holds, named by a project
// that believed the header: the job tracks to the last frame that decodes
// and completes with the tracks of those frames.
TEST_F(FootageJobs, AVideoThatEndsBeforeItsHeaderSaysIsTrackedToItsEnd) {
  const RenderedFootage& shot = Rendered(FootageRoot(), SceneKind::general);
  // The project and the request both say 40 frames, while only the first 24 can be decoded.
  constexpr int kClaimed = 40, kDecodable = 24;
  std::vector<cv::Mat> frames;
  for (int i = 0; i < kClaimed; ++i)
    frames.push_back(cv::imread((shot.dir / support::footage_frame_name(i)).string(), cv::IMREAD_COLOR));
  const fs::path clip = scratch_ / "clip.avi";
  ASSERT_EQ(support::write_video_ending_early(clip, frames, kFootageRate, kDecodable, support::VideoDamage::kCutOff),
            "");
  lumora::footage::TemporaryProject project = ProjectFor(shot.dir, kClaimed);
  project.footage = clip.string();
  Client client(manager_);
  const Guid job = Start(client, WriteProject(scratch_ / "clip.qxp", project), 0, kClaimed);
  ASSERT_FALSE(job.IsNil());
  ASSERT_EQ(PollToTheEnd(client, job).jobState, kComplete) << client.GetJobFailureZString(job);
  const auto results = client.GetJobResults(job);
  ASSERT_TRUE(results && results->features);
  EXPECT_EQ(results->StartFrame, 0);
  // The results are cut to what was decoded: 24 frames, not the 40 asked for.
  EXPECT_EQ(results->NumFrames, kDecodable);
  EXPECT_EQ(results->NumFeatures, 500);
}

TEST_F(FootageJobs, AJobStoppedWhileRunningEndsCancelled) {
  const RenderedFootage& shot = Rendered(FootageRoot(), SceneKind::general);
  Client client(manager_);
  const Guid job = Start(client, shot.project);
  JobStatus status;
  // Waits until the render time has moved off zero, so the cancel hits a job that has made
  // progress and not one still waiting to begin.
  for (int i = 0; i < 20000 && status.renderTime <= Rational(0); ++i) {
    status = client.GetJobStatus(job, false);
    ASSERT_LE(status.jobState, 1) << "the job ended before it could be stopped";
    std::this_thread::sleep_for(1ms);
  }
  client.CancelJob(job);
  EXPECT_EQ(client.GetJobStatus(job, false).jobState, 2);
  // Passes with no results at all or with results of zero frames. What must not come back is a
  // partial set of tracks.
  EXPECT_FALSE(client.GetJobResults(job) && client.GetJobResults(job)->NumFrames > 0);
}

TEST_F(FootageJobs, FootageJobsBeyondTheTrackingLimitAreRefusedUntilOneEnds) {
  const RenderedFootage& shot = Rendered(FootageRoot(), SceneKind::general);
  Client client(manager_);
  std::vector<Guid> running;
  // Each job tracks the whole clip, to keep every place taken while one more is asked for.
  for (std::size_t i = 0; i < zentari::server::kMaxTrackingJobs; ++i) running.push_back(Start(client, shot.project));
  for (const Guid& job : running) ASSERT_FALSE(job.IsNil());
  // A refused job is an error reply, which the client throws.
  const auto refused = [&] {
    try {
      return Start(client, shot.project).IsNil();
    } catch (...) {
      return true;
    }
  };
  EXPECT_TRUE(refused()) << "one job more than the limit";
  client.CancelJob(running.front());
  EXPECT_FALSE(refused()) << "a stopped job frees its place";
  // Starts at 1 because the first job is cancelled already.
  for (std::size_t i = 1; i < running.size(); ++i) client.CancelJob(running[i]);
}

// Two clients' jobs run side by side, another request is answered while they
// do, and the same footage and settings give the same tracks to the bit.
TEST_F(FootageJobs, TwoClientsJobsRunAtOnceAndAgree) {
  const RenderedFootage& shot = Rendered(FootageRoot(), SceneKind::tripod);
  Client first(manager_), second(manager_);
  const Guid a = Start(first, shot.project);
  const Guid b = Start(second, shot.project);
  // The clock starts once both jobs have been created, so the answer is timed against a server
  // that has tracking work in hand.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(first.IsPresent());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "the server answers while it tracks";
  bool both_running = false;
  for (int i = 0; i < 20000 && !both_running; ++i) {
    const JobStatus sa = first.GetJobStatus(a, false), sb = second.GetJobStatus(b, false);
    // State 1 alone is not enough: both render times must also be short of the full clip, so that
    // a job which has tracked every frame does not count as running.
    both_running = sa.jobState == 1 && sb.jobState == 1 && sa.renderTime < Rational(kFootageFrames, kFootageRate) &&
                   sb.renderTime < Rational(kFootageFrames, kFootageRate);
    // Once either job has ended, the two can no longer be seen running together, so the loop stops
    // and the check below decides.
    if (sa.jobState > 1 || sb.jobState > 1) break;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(both_running);
  ASSERT_EQ(PollToTheEnd(first, a).jobState, kComplete);
  ASSERT_EQ(PollToTheEnd(second, b).jobState, kComplete);
  const auto ra = first.GetJobResults(a), rb = second.GetJobResults(b);
  ASSERT_TRUE(ra && rb && ra->features && rb->features);
  ASSERT_EQ(ra->features->size(), rb->features->size());
  // A feature takes 16 bytes: x, y, status and the fourth value. The sizes were compared first, so
  // the read stays inside both arrays. Comparing bytes is stricter than comparing floats, as 0.0
  // and -0.0 would differ.
  EXPECT_EQ(std::memcmp(ra->features->data(), rb->features->data(), ra->features->size() * 16), 0);
}

}  // namespace
}  // namespace vistrel::server_testing
