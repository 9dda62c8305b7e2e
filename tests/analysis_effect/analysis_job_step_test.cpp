#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lumora/host/Ledger.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/testing/FakeClock.h"
#include "tests/analysis_effect/analysis_fixture.h"
#include "tests/support/scripted_analysis_client.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using qel::client::JobStatus;

JobStatus Status(int32_t state) {
  JobStatus status;
  status.jobState = state;
  return status;
}

// A layer with footage whose source is known at once, an analysis server
// played from a script, and a job created by the first poll.
class JobStepTest : public AnalysisEffectTest {
 protected:
  JobStepTest() {
    manager_ = new support::ScriptedManager();
    manager_->AddRef();
    host.connection_manager_factory = [this](bool) -> teskcore::utility::RefCountedInterface* { return manager_; };
    host.temp_directory = ::testing::TempDir();
    support::ServerScript script;
    script.create_job.Data1 = 0x1234;
    server_ = std::make_shared<support::ScriptedServer>(script);
    qel::analysis::InstallClientConnector(std::make_shared<support::ScriptedConnector>(server_));
    previous_sink_ = teskcore::debug::SetTraceSink([this](std::string_view line) { traced_.emplace_back(line); });
    teskcore::debug::SetTraceLevel("Vistrel Profile Data", 5);
    UseFootage();
    host.GetSettings().identity = {7};
  }

  ~JobStepTest() override {
    teskcore::debug::SetTraceSink(previous_sink_);
    teskcore::debug::ClearTraceLevels();
    manager_->Release();
  }

  void TearDown() override {
    AnalysisEffectTest::TearDown();
    qel::analysis::InstallClientConnector(nullptr);
  }

  bool Poll() {
    in.sequence_data = out.sequence_data;
    return Effect(27)->PollAnalysis(false);
  }

  // Sequence set-up, the first poll (the requested restart creates a job)
  // and, a quarter second later, the poll that starts it.
  void StartJob() {
    SetUp();
    ASSERT_TRUE(Poll());
    ASSERT_NE(State()->GetJob(), nullptr);
    clock.Advance(260ms);
    ASSERT_TRUE(Poll());
    ASSERT_NE(State()->GetJob(), nullptr);
    ASSERT_EQ(State()->GetJob()->GetJobStage(), 1);
    // The scripted server answers a status request at the next one: this
    // poll sees the job waiting, the next sees the first scripted status.
    ASSERT_TRUE(Poll());
    ASSERT_NE(State()->GetJob(), nullptr);
  }

  int Count(const std::string& method) const {
    int n = 0;
    for (const auto& call : server_->Calls()) n += call.method == method;
    return n;
  }

  bool Traced(const std::string& text) const {
    for (const auto& line : traced_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  boost::shared_ptr<qel::analysis::AllFeatures> Results() {
    auto results = boost::make_shared<qel::analysis::AllFeatures>();
    results->NumFeatures = 0;
    results->StartFrame = 0;
    results->NumFrames = 12;
    return results;
  }

  // A finished analysis: the job completed at its first status and its
  // twelve frames taken into the state.
  void FinishAnalysis() {
    server_->Script().statuses = {Status(4)};
    server_->Script().results = Results();
    StartJob();
    ASSERT_TRUE(Poll());
    ASSERT_EQ(State()->GetJob(), nullptr);
    ASSERT_EQ(State()->GetFrameCount(), 12);
  }

  bool Current() { return Effect(27)->IsAnalysisCurrent(State()); }

  size_t TempProjects() { return host.GetLedger().Outstanding({lumora::host::LedgerKind::kTempProject}).size(); }

  teskcore::testing::FakeClock clock;
  support::ScriptedManager* manager_ = nullptr;
  std::shared_ptr<support::ScriptedServer> server_;
  std::vector<std::string> traced_;
  teskcore::debug::TraceSink previous_sink_;
};

TEST_F(JobStepTest, NoCreateJobBeforeAQuarterSecond) {
  SetUp();
  ASSERT_TRUE(Poll());
  clock.Advance(200ms);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Count("CreateJob"), 0);
  qel::analysis::AnalysisState* before = State();
  clock.Advance(60ms);
  ASSERT_TRUE(Poll());
  EXPECT_EQ(Count("CreateJob"), 1);
  EXPECT_NE(State(), nullptr);
  EXPECT_TRUE(State()->IsSolveAfterAnalysis());
  EXPECT_EQ(State()->GetAnalyzedSourceIdentity().Data1 & 0xFF, 7u);
  (void)before;
}

TEST_F(JobStepTest, FinalStatusFirstTakesResultsInTheSamePoll) {
  server_->Script().statuses = {Status(4)};
  server_->Script().results = Results();
  StartJob();
  out.out_flags = 0;
  EXPECT_TRUE(Poll());
  EXPECT_EQ(State()->GetJob(), nullptr);
  EXPECT_EQ(State()->GetFrameCount(), 12);
  EXPECT_NE(out.out_flags & 0x400000, 0);
  EXPECT_TRUE(Traced("Analysis Time"));
  EXPECT_EQ(TempProjects(), 0u);
  EXPECT_EQ(log().Count("LF QX Private Effect Suite 5 fn7"), 1u);
}

TEST_F(JobStepTest, RunningThenCompletedTakesResultsOnePollLater) {
  server_->Script().statuses = std::vector<JobStatus>(12, Status(1));
  server_->Script().statuses.push_back(Status(4));
  server_->Script().results = Results();
  StartJob();
  bool running_seen = false;
  int finished_at = -1;
  for (int poll = 0; poll < 10 && State()->GetJob() != nullptr; ++poll) {
    ASSERT_TRUE(Poll());
    if (State()->GetJob() == nullptr) break;
    const int32_t stage = State()->GetJob()->GetJobStage();
    running_seen = running_seen || stage == 2;
    if (stage == 3) {
      EXPECT_EQ(State()->GetFrameCount(), 0);  // the results wait for the next poll
      finished_at = poll;
      ASSERT_TRUE(Poll());
      break;
    }
  }
  EXPECT_TRUE(running_seen);
  EXPECT_GE(finished_at, 0);
  EXPECT_EQ(State()->GetJob(), nullptr);
  EXPECT_EQ(State()->GetFrameCount(), 12);
  EXPECT_EQ(TempProjects(), 0u);
}

TEST_F(JobStepTest, FailedJobEndsAsCanceled) {
  server_->Script().statuses = {Status(3)};
  server_->Script().failure_text = "Footage unreadable";
  StartJob();
  EXPECT_TRUE(Poll());
  EXPECT_EQ(State()->GetJob(), nullptr);
  EXPECT_EQ(State()->GetFrameCount(), 0);
  EXPECT_TRUE(Traced("Analysis Canceled"));
  EXPECT_FALSE(Traced("Analysis Time"));
  EXPECT_EQ(TempProjects(), 0u);
}

TEST_F(JobStepTest, CancelWithAJobShowsTheCancelText) {
  server_->Script().statuses = {Status(1)};
  StartJob();
  out.out_flags = 0;
  LF_UserChangedParamExtra extra{2};
  EXPECT_TRUE(Effect(13, &extra)->ParamChanged(&extra));
  EXPECT_EQ(State()->GetJob(), nullptr);
  EXPECT_NE(out.out_flags & 0x400000, 0);
  bool shown = false;
  for (const std::string& line : host.Trace().info_lines) shown = shown || line == "Vistrel analysis canceled.";
  EXPECT_TRUE(shown);
}

TEST_F(JobStepTest, SetdownCancelsAJobTheServerStillHas) {
  server_->Script().statuses = {Status(1)};
  StartJob();
  in.sequence_data = out.sequence_data;
  host.Trace().info_lines.clear();
  Effect(8)->SequenceSetdown();
  EXPECT_EQ(out.sequence_data, nullptr);
  EXPECT_EQ(Count("CancelJob"), 1);
  ASSERT_FALSE(host.Trace().info_lines.empty());
  EXPECT_EQ(host.Trace().info_lines.front(), "Vistrel analysis canceled.");
  EXPECT_EQ(TempProjects(), 0u);
}

TEST_F(JobStepTest, SetdownLeavesAJobTheServerNoLongerHas) {
  server_->Script().statuses = {Status(1)};
  StartJob();
  server_->Script().job_valid = false;
  in.sequence_data = out.sequence_data;
  host.Trace().info_lines.clear();
  Effect(8)->SequenceSetdown();
  EXPECT_EQ(Count("CancelJob"), 0);
  EXPECT_TRUE(host.Trace().info_lines.empty());
}

TEST_F(JobStepTest, ButtonsFollowTheJob) {
  server_->Script().statuses = {Status(0), Status(0), Status(1)};
  SetUp();
  ASSERT_TRUE(Poll());
  clock.Advance(260ms);
  ASSERT_TRUE(Poll());
  host.Trace().param_updates.clear();
  EXPECT_TRUE(Poll());  // waiting: Cancel named "Initializing..."
  ASSERT_FALSE(host.Trace().param_updates.empty());
  EXPECT_EQ(host.Trace().param_updates.front().first, 2);
  EXPECT_STREQ(host.Trace().param_updates.front().second.name, "Initializing...");
  EXPECT_EQ(host.Trace().param_updates.front().second.ui_flags & LF_ParamUI_DISABLED, 0);
  bool progress = false;
  for (int poll = 0; poll < 4 && !progress; ++poll) {
    host.Trace().param_updates.clear();
    EXPECT_TRUE(Poll());
    for (const auto& [index, def] : host.Trace().param_updates) {
      if (index == 2 && std::string(def.name).find("% (frame ") != std::string::npos) progress = true;
      if (index == 1) {
        EXPECT_EQ(def.ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);
      }
    }
  }
  EXPECT_TRUE(progress);
}

// The analysed tracks fit while the layer's job input (its project path
// left out), the tracker settings and the source are those they were made
// from.
TEST_F(JobStepTest, AnalysisIsCurrentForTheJobInputTrackerAndSourceItWasMadeFrom) {
  FinishAnalysis();
  qel::analysis::AnalysisState* state = State();
  EXPECT_FALSE(state->GetJobInput().ProjectPath.empty());  // the temporary project's, not compared
  EXPECT_NE(state->GetTrackerIdentifier(), teskcore::utility::Guid{});
  EXPECT_TRUE(Current());

  // The job input: the layer's span.
  lumora::host::Layer& layer = *host.Comp().FindLayer(layer_id);
  const lumora::host::Rational duration = layer.duration;
  layer.duration = duration / 2;
  EXPECT_FALSE(Current());
  layer.duration = duration;
  EXPECT_TRUE(Current());

  // The tracker: with the automatic tuning values "Detailed Analysis" enters
  // the selector's and tracker's records. A state without a tracker
  // identifier is not checked against them.
  Param(16).u.checkbox.value = 1;
  EXPECT_FALSE(Current());
  const teskcore::utility::Guid tracker = state->GetTrackerIdentifier();
  state->SetTrackerIdentifier({});
  EXPECT_TRUE(Current());
  state->SetTrackerIdentifier(tracker);
  Param(16).u.checkbox.value = 0;
  EXPECT_TRUE(Current());

  // The source: unknown, or another than the one analysed.
  state->SetCurrentSourceIdentity({});
  EXPECT_FALSE(Current());
  host.GetSettings().identity = {8};
  Poll();  // the host's answer is stored
  EXPECT_EQ(State(), state);
  EXPECT_EQ(state->GetCurrentSourceIdentity().Data1 & 0xFF, 8u);
  EXPECT_FALSE(Current());
  host.GetSettings().identity = {7};
  Poll();
  EXPECT_TRUE(Current());
}

// A "Detailed Analysis" value that differs from the analysed one restarts the
// analysis by itself only while the analysis is otherwise current, never in
// a render's blocking poll and never against an undetermined setting.
TEST_F(JobStepTest, ADifferentDetailedSettingRestartsOnlyACurrentAnalysis) {
  FinishAnalysis();
  qel::analysis::AnalysisState* state = State();
  ASSERT_EQ(state->GetDetailedAnalysis(), qel::analysis::kDetailedFalse);
  const size_t restarts = log().Count("Analysis Host Suite 2 fn5");
  Param(16).u.checkbox.value = 1;

  // The changed setting changes the tracker identifier: not current, so
  // nothing restarts and Analyze is left to the user.
  Poll();
  EXPECT_EQ(State(), state);
  EXPECT_EQ(state->GetJob(), nullptr);
  EXPECT_EQ(log().Count("Analysis Host Suite 2 fn5"), restarts);

  // Without a tracker identifier the analysis stays current.
  state->SetTrackerIdentifier({});
  state->SetDetailedAnalysis(qel::analysis::kDetailedIndeterminate);
  Poll();
  EXPECT_EQ(State(), state);
  EXPECT_EQ(log().Count("Analysis Host Suite 2 fn5"), restarts);

  state->SetDetailedAnalysis(qel::analysis::kDetailedFalse);
  in.sequence_data = out.sequence_data;
  EXPECT_TRUE(Effect(27)->PollAnalysis(true));
  EXPECT_EQ(State(), state);
  EXPECT_EQ(log().Count("Analysis Host Suite 2 fn5"), restarts);

  EXPECT_TRUE(Poll());
  EXPECT_EQ(log().Count("Analysis Host Suite 2 fn5"), restarts + 1);
  ASSERT_NE(State(), nullptr);
  ASSERT_NE(State()->GetJob(), nullptr);  // a new job, held for its start
  EXPECT_EQ(State()->GetFrameCount(), 0);
  EXPECT_EQ(State()->GetDetailedAnalysis(), qel::analysis::kDetailedTrue);
}

}  // namespace
}  // namespace vistrel::testing
