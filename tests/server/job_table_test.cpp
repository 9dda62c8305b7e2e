// The job table on a clock the test moves: jobs wait for their tracks, play
// and end, and are dropped when their time is up or too many have ended.
#include "server/JobTable.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zentari::server {
namespace {

using namespace std::chrono_literals;
using teskcore::utility::Guid;
using TimePoint = std::chrono::steady_clock::time_point;

// State 0, which has no name here, is a job whose tracks have not arrived yet.
constexpr std::int64_t kRunning = 1, kCancelled = 2, kFailed = 3, kComplete = 4;

// The cast asks for exactly a 64-bit integer and throws on any other type, so a change in how the
// state is stored fails the tests.
std::int64_t StateOf(const teskcore::serialization::Variant& status) {
  return boost::any_cast<std::int64_t>(*teskcore::serialization::GetVariantInObject(status, "jobState"));
}

// The limits are small enough to reach in a few calls: four jobs, two ended ones, one second of
// grace and a minute of idling.
class JobTableTest : public ::testing::Test {
 protected:
  JobTableTest() {
    limits_.max_jobs = 4;
    limits_.max_ended_jobs = 2;
    limits_.fetched_grace = 1000ms;
    limits_.idle_limit = 60000ms;
  }

  // Built on first use, so a test that wants other limits must set them before its first call. The
  // clock reads now_ each time it is asked, so adding to now_ moves the table's time without
  // sleeping.
  JobTable& Table() {
    if (!table_) table_.emplace(ServerOptions{}, limits_, [this] { return now_; });
    return *table_;
  }

  std::shared_ptr<const ServedTracks> Tracks(std::int64_t frames) {
    auto tracks = std::make_shared<ServedTracks>();
    tracks->points = 3;
    tracks->frames = frames;
    tracks->features_json = "\"\"";
    return tracks;
  }

  // Ten steps of 1/25 second from 0, which matches the ten frames of Tracks(10). These times are
  // accepted, so the result can be dereferenced.
  JobTimes Times() {
    std::string bad;
    return *CheckJobTimes(Time(0), Time(10, 25), Time(1, 25), 0, bad);
  }

  // A job with its tracks in, polled to its end (the default options end a
  // job at its third poll).
  Guid CompleteJob() {
    const Guid job = *Table().Create(JobRequest{}, Times());
    Table().Loaded(job, Tracks(10), "");
    // The third poll completes the job, and the fourth, below, shows that it stays complete.
    for (int i = 0; i < 3; ++i) Table().Status(job);
    EXPECT_EQ(StateOf(Table().Status(job)), kComplete);
    return job;
  }

  JobLimits limits_;
  TimePoint now_ = TimePoint() + 1h;
  std::optional<JobTable> table_;
};

TEST_F(JobTableTest, AJobWaitsForItsTracksThenPlaysToItsEnd) {
  const Guid job = *Table().Create(JobRequest{}, Times());
  // This poll counts towards the three although no tracks are in, so the job completes on the
  // second poll after Loaded.
  EXPECT_EQ(StateOf(Table().Status(job)), 0);
  EXPECT_FALSE(Table().ResultsOf(job));
  Table().Loaded(job, Tracks(10), "");
  EXPECT_EQ(StateOf(Table().Status(job)), kRunning);
  EXPECT_EQ(StateOf(Table().Status(job)), kComplete);
  const auto results = Table().ResultsOf(job);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->tail, ",\"NumFeatures\":3,\"NumFrames\":10,\"StartFrame\":0}");
}

TEST_F(JobTableTest, TracksThatCannotBeReadFailTheJobWithTheirReason) {
  const Guid job = *Table().Create(JobRequest{}, Times());
  // A null pointer marks the load as failed, and the text beside it comes back unchanged from
  // FailureText.
  Table().Loaded(job, nullptr, "the track file is damaged");
  EXPECT_EQ(StateOf(Table().Status(job)), kFailed);
  EXPECT_EQ(Table().FailureText(job), "the track file is damaged");
}

TEST_F(JobTableTest, TimesThatDoNotReachOverTheTracksFailTheJob) {
  std::string bad;
  // The check accepts a step of 2^63 - 1 seconds because the duration is 0. Only the ten loaded
  // frames make the times too large, so the job fails after its creation.
  const auto times = CheckJobTimes(Time(0), Time(0), Time(std::numeric_limits<std::int64_t>::max(), 1), 0, bad);
  const Guid job = *Table().Create(JobRequest{}, *times);
  Table().Loaded(job, Tracks(10), "");
  EXPECT_EQ(StateOf(Table().Status(job)), kFailed);
  EXPECT_NE(Table().FailureText(job)->find("bad parameters"), std::string::npos);
}

TEST_F(JobTableTest, FetchedResultsAreKeptForTheGraceThenTheJobIsUnknown) {
  const Guid job = CompleteJob();
  ASSERT_TRUE(Table().ResultsOf(job));
  now_ += 999ms;
  EXPECT_TRUE(Table().ResultsOf(job));  // a second fetch is a fetch too
  // Now 1998 ms after the first fetch but 999 ms after the second, so the job is kept only because
  // fetching again restarts the grace. One more millisecond reaches the limit of 1000, and
  // reaching it is enough.
  now_ += 999ms;
  EXPECT_TRUE(Table().Knows(job));
  now_ += 1ms;
  EXPECT_FALSE(Table().Knows(job));
  EXPECT_FALSE(Table().ResultsOf(job));
  EXPECT_EQ(StateOf(Table().Status(job)), kCancelled);  // what an unknown job reports
  EXPECT_EQ(Table().size(), 0u);
}

TEST_F(JobTableTest, ACancelledOrFailedJobIsDroppedAfterTheGraceToo) {
  const Guid cancelled = *Table().Create(JobRequest{}, Times());
  Table().Cancel(cancelled);
  const Guid failed = *Table().Create(JobRequest{}, Times());
  Table().Loaded(failed, nullptr, "no tracks");
  // Polling the failure and reading its text starts the grace, as a fetch does for results.
  Table().Status(failed);
  Table().FailureText(failed);
  now_ += 1000ms;
  EXPECT_FALSE(Table().Knows(cancelled));
  EXPECT_FALSE(Table().Knows(failed));
}

TEST_F(JobTableTest, BeyondTheEndedCountTheFirstToEndGoes) {
  const Guid first = CompleteJob();
  // The steps give each job its own end time. They total 2 ms, far below the grace, so only the
  // limit of two ended jobs can drop the first.
  now_ += 1ms;
  const Guid second = CompleteJob();
  now_ += 1ms;
  const Guid third = CompleteJob();
  EXPECT_FALSE(Table().Knows(first));
  EXPECT_TRUE(Table().Knows(second));
  EXPECT_TRUE(Table().Knows(third));
}

TEST_F(JobTableTest, AFullTableRefusesUntilAJobHasEnded) {
  std::vector<Guid> running;
  for (int i = 0; i < 4; ++i) {
    const auto job = Table().Create(JobRequest{}, Times());
    ASSERT_TRUE(job);
    Table().Loaded(*job, Tracks(10), "");
    running.push_back(*job);
  }
  EXPECT_FALSE(Table().Create(JobRequest{}, Times()));
  // The clock has not moved, so the grace of the cancelled job is not over. It is dropped early
  // because the new job needs its place.
  Table().Cancel(running[2]);
  const auto next = Table().Create(JobRequest{}, Times());
  ASSERT_TRUE(next);
  EXPECT_FALSE(Table().Knows(running[2]));
  EXPECT_TRUE(Table().Knows(running[0]));
}

TEST_F(JobTableTest, AJobNobodyAsksAboutIsDropped) {
  const Guid asked = *Table().Create(JobRequest{}, Times());
  const Guid forgotten = *Table().Create(JobRequest{}, Times());
  now_ += 59000ms;
  // Asking restarts the idle time. A second later this job has been idle for 1000 ms, while the
  // other has reached exactly 60000 ms and goes.
  Table().Status(asked);
  now_ += 1000ms;
  EXPECT_TRUE(Table().Knows(asked));
  EXPECT_FALSE(Table().Knows(forgotten));
}

TEST_F(JobTableTest, TracksForADroppedJobAreLetGo) {
  const Guid job = *Table().Create(JobRequest{}, Times());
  now_ += 60000ms;
  EXPECT_FALSE(Table().Knows(job));
  auto tracks = Tracks(10);
  Table().Loaded(job, tracks, "");
  // A count of 1 means that only this test still holds the tracks, so the table kept no reference
  // for a job it had dropped.
  EXPECT_EQ(tracks.use_count(), 1);
}

}  // namespace
}  // namespace zentari::server
