// The analysis state's job control and progress text on the real RPC client,
// against the stand-in analysis server process. The server reports the
// progress the test chooses; time comes from the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumora/LF_Constants.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/FrameRanges.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/testing/FakeClock.h"
#include "teskcore/time/HighPrecisionTime.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/analysis/real_server_fixture.h"
#include "tests/support/synthetic_trk.h"

namespace qel::analysis {
namespace {

using teskcore::utility::HighPrecisionTime;

constexpr std::uint64_t kSecond = HighPrecisionTime::kTicksPerSecond;
constexpr std::int32_t kTrackPoints = 4;

class AnalysisState_real_server : public RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    request_log_ = dir_ / "requests.log";
    progress_file_ = dir_ / "progress";
    previous_sink_ = teskcore::debug::SetTraceSink([this](std::string_view line) { traced_.emplace_back(line); });
  }

  void TearDown() override {
    teskcore::debug::SetTraceSink(previous_sink_);
    teskcore::debug::ClearTraceLevels();
    RealServerTest::TearDown();
  }

  // A server that logs every request it is sent.
  void ConnectLogging(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--request-log", request_log_.string()});
    ConnectServing(trk_, std::move(extra));
  }

  // A server whose jobs report the sample count the test chooses, serving
  // `samples` rows of tracks so it does not finish first.
  void ConnectReportingChosenProgress(std::int32_t samples) {
    const auto tracks = dir_ / "progress.trk";
    ASSERT_TRUE(vistrel::support::WriteGridTrk(tracks, samples, kTrackPoints, 5));
    ConnectServing(tracks, {"--progress-file", progress_file_.string(), "--request-log", request_log_.string()});
  }

  // The layer shows `frames` frames of 1/25 s; field order 0 makes the
  // upper field first, 1 the lower, anything else whole frames.
  void ShapeLayer(std::int32_t frames, std::int32_t field_order = -1) {
    host_.Comp().layers.front().duration = lumora::host::Rational(frames, 25);
    lumora::host::FootageItem& item = *host_.Comp().FindItem(host_.Comp().layers.front().item_id);
    const std::int32_t interlaced = field_order >= 0 ? 1 : 0;
    std::memcpy(item.interpretation.bytes + 6, &interlaced, 4);
    std::memcpy(item.interpretation.bytes + 10, &field_order, 4);
  }

  // The server's first answer about a job is always "not started".
  void PassTheFirstStatus(Analyzer& job) {
    ASSERT_EQ(job.GetJobStatus(&in_, &out_, false).jobState, kJobStateWaiting);
  }

  // Has the server report `samples` done, then waits until the client holds
  // a status the server gave after that (a blocking read does: it waits for
  // any request in flight, then asks afresh).
  qel::client::JobStatus ReportSamples(Analyzer& job, std::int64_t samples) {
    const auto written = dir_ / "progress.new";
    {
      std::ofstream out(written);
      out << samples << '\n';
    }
    std::filesystem::rename(written, progress_file_);
    return job.GetJobStatus(&in_, &out_, false);
  }

  // Requests the server has been sent, as JSON, in order.
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> requests;
    std::ifstream log(request_log_);
    for (std::string line; std::getline(log, line);) requests.push_back(nlohmann::json::parse(line));
    return requests;
  }

  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const auto& request : Requests()) methods.push_back(request.at("method").get<std::string>());
    return methods;
  }

  int HostCalls(const std::string& name) {
    int count = 0;
    for (const auto& entry : host_.Log().Entries()) count += entry == name;
    return count;
  }

  // Moves the fake clock to `seconds` after `origin`.
  void MoveClockTo(std::uint64_t origin, double seconds) {
    const std::uint64_t target = origin + static_cast<std::uint64_t>(seconds * kSecond);
    ASSERT_GE(target, clock_.Now()) << "the clock only moves on";
    clock_.AdvanceTicks(target - clock_.Now());
  }

  // Installed before the server is launched and removed after the last
  // client is gone, so no timed wait ever sees the clock change kind.
  teskcore::testing::FakeClock clock_;
  std::filesystem::path request_log_;
  std::filesystem::path progress_file_;
  std::vector<std::string> traced_;
  teskcore::debug::TraceSink previous_sink_;
};

// --- Starting and stopping.

TEST_F(AnalysisState_real_server, StartAnalysisDumpsTheSettingsAndHoldsAJobTheServerHasNotSeen) {
  ConnectLogging();
  solvix::tracking::lk_selector_parameters_t selector{};
  selector.max_count = 7;
  selector.spacing = std::uint64_t{1} << 63;  // converted as unsigned
  selector.half_winx = 3;
  selector.border = 12;
  selector.threshold = 0.25f;
  selector.max_eig = -1.5f;
  selector.presmoothing = true;
  selector.eig_ratio_threshold = 0.125f;
  TrackerParameters tracker;
  tracker.max_iterations = 9;
  tracker.tolerance_affine = 1e-3;
  tracker.color_correction_translation = 1;
  tracker.color_correction_affine = -2;
  tracker.affine_verification = false;
  tracker.kill_tracks_shorter_than = -4;

  AnalysisState state(640, 480, 1, 1);
  host_.Log().Clear();
  testing::internal::CaptureStdout();
  state.StartAnalysis(&in_, &out_, selector, tracker, true);
  std::fflush(stdout);
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dump,
            "selector.max_count: 7.000000\n\n"
            "selector.spacing: 9223372036854775808.000000\n\n"
            "selector.half_winx: 3.000000\n\n"
            "selector.half_winy: 0.000000\n\n"
            "selector.border: 12.000000\n\n"
            "selector.threshold: 0.250000\n\n"
            "selector.min_eig: 0.000000\n\n"
            "selector.max_eig: -1.500000\n\n"
            "selector.presmoothing: 1.000000\n\n"
            "selector.presmooth_factor: 0.000000\n\n"
            "selector.eig_ratio_threshold: 0.125000\n\n"
            "tracker.max_iterations: 9.000000\n\n"
            "tracker.tolerance_translation: 0.100000\n\n"
            "tracker.tolerance_affine: 0.001000\n\n"
            "tracker.pyramidal_levels: 5.000000\n\n"
            "tracker.half_win_x: 7.000000\n\n"
            "tracker.half_win_y: 7.000000\n\n"
            "tracker.color_correction_translation: 1.000000\n\n"
            "tracker.color_correction_affine: -2.000000\n\n"
            "tracker.affine_verification: 0.000000\n\n"
            "tracker.tolerance_color_lambda: 0.050000\n\n"
            "tracker.tolerance_color_delta: 1.000000\n\n"
            "tracker.tolerance_min_correlation: 0.700000\n\n"
            "tracker.tolerance_primary_color_threshold: 5.000000\n\n"
            "tracker.kill_tracks_shorter_than: -4.000000\n\n");

  ASSERT_TRUE(state.GetJob());
  EXPECT_EQ(state.GetJob()->GetJobStage(), kJobCreated);
  EXPECT_EQ(state.GetDetailedAnalysis(), kDetailedTrue);
  EXPECT_EQ(state.GetJobCreationTime(), clock_.Now());
  EXPECT_EQ(HostCalls("LF QX Adv App Suite 1 fn6"), 1);
  EXPECT_EQ(host_.Trace().info_lines, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Requests().empty()) << "the poll starts the job, not the state";
  EXPECT_TRUE(TempProjects().empty());
}

TEST_F(AnalysisState_real_server, StartSendsTheProjectPathAndTracesTheJob) {
  ConnectLogging();
  teskcore::debug::SetTraceLevel("AnalyzerServer", 5);
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  analyzer->Start(&in_, &out_);
  EXPECT_EQ(analyzer->GetJobStage(), kJobStarted);
  const teskcore::utility::Guid job = analyzer->GetJobIdentifier();
  ASSERT_FALSE(job.IsNil());

  const std::string path = teskcore::utility::UTF16to8(analyzer->GetJobInput().ProjectPath);
  EXPECT_FALSE(path.empty());
  const auto projects = TempProjects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_TRUE(projects[0].ends_with(" " + path)) << projects[0];
  const auto requests = Requests();
  EXPECT_EQ(Methods(), (std::vector<std::string>{"IsPresent", "GetAnalysisServerProcessID", "CreateJob"}));
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].at("params").at(0).at("ProjectPath"), path) << "the server reads the project it is given";

  const std::string tid = std::to_string(teskcore::debug::GetCurrentThreadID());
  EXPECT_EQ(traced_, (std::vector<std::string>{
                         "<" + tid + "> <AnalyzerServer> <5> Create Temp Project: " + path + "\r\n",
                         "<" + tid + "> <AnalyzerServer> <5> Start " + job.AsUTF8String() + "\r\n",
                     }));
  EXPECT_TRUE(analyzer->IsJobValid(&in_, &out_)) << "the traced job is the server's";
  analyzer->End(&in_, &out_);
  EXPECT_TRUE(TempProjects().empty());
}

TEST_F(AnalysisState_real_server, ARefusedCreateJobIsAFailedStartThatDeletesTheProject) {
  ConnectLogging({"--refuse-jobs", "1"});
  const auto refused = AnalyzerServer::Create(&in_, &out_, {}, {});
  try {
    refused->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, LF_Err_SERVER_UNAVAILABLE);
  }
  EXPECT_EQ(refused->GetJobStage(), kJobStartFailed);
  EXPECT_TRUE(refused->GetJobIdentifier().IsNil());
  EXPECT_TRUE(refused->GetJobInput().ProjectPath.empty());
  EXPECT_TRUE(TempProjects().empty());
  EXPECT_EQ(HostCalls("Analysis Host Suite 2 fn1"), 1);
  EXPECT_STREQ(out_.return_msg, std::string(kCouldNotLaunchServer).c_str());
  EXPECT_EQ(out_.out_flags & 0x100, 0x100);
  // The request went out with the project the host made for it.
  const auto requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().at("method"), "CreateJob");
  EXPECT_NE(requests.back().at("params").at(0).at("ProjectPath"), "");

  // The server takes the next job: nothing of the failed start lingers.
  const auto accepted = AnalyzerServer::Create(&in_, &out_, {}, {});
  accepted->Start(&in_, &out_);
  EXPECT_EQ(accepted->GetJobStage(), kJobStarted);
  EXPECT_EQ(TempProjects().size(), 1u);
  accepted->End(&in_, &out_);
}

TEST_F(AnalysisState_real_server, ARejectedLayerLeavesNoJobAndTheEarlierSettings) {
  ConnectLogging();
  AnalysisState state(640, 480, 1, 1);
  testing::internal::CaptureStdout();
  state.StartAnalysis(&in_, &out_, {}, TrackerParameters{}, false);
  std::fflush(stdout);
  const std::string first_dump = testing::internal::GetCapturedStdout();
  const std::uint64_t created = state.GetJobCreationTime();
  ASSERT_TRUE(state.GetJob());

  clock_.Advance(std::chrono::seconds(5));
  host_.Comp().layers.front().flags |= 0x400;  // time remapped
  testing::internal::CaptureStdout();
  try {
    state.StartAnalysis(&in_, &out_, {}, TrackerParameters{}, true);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    FAIL() << "no exception";
  } catch (int code) {
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), first_dump) << "the settings are dumped before the check";
    EXPECT_EQ(code, 514);
  }
  EXPECT_FALSE(state.GetJob());
  EXPECT_EQ(state.GetDetailedAnalysis(), kDetailedFalse);
  EXPECT_EQ(state.GetJobCreationTime(), created);
  EXPECT_STREQ(out_.return_msg, "Effect doesn\u2019t work with Time Remapping");
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(TempProjects().empty());
}

TEST_F(AnalysisState_real_server, StopAnalysisWithoutAJobAsksNothing) {
  ConnectLogging();
  AnalysisState state(640, 480, 1, 1);
  host_.Log().Clear();
  EXPECT_FALSE(state.StopAnalysis(&in_, &out_, "Stopped", true));
  EXPECT_TRUE(host_.Log().Entries().empty());
  EXPECT_TRUE(Requests().empty());

  testing::internal::CaptureStdout();
  state.StartAnalysis(&in_, &out_, {}, TrackerParameters{}, true);
  testing::internal::GetCapturedStdout();
  state.GetJob()->Start(&in_, &out_);
  EXPECT_TRUE(state.StopAnalysis(&in_, &out_, "Stopped", true));
  const std::vector<std::string> methods = Methods();
  EXPECT_NE(std::find(methods.begin(), methods.end(), "CancelJob"), methods.end());

  // Stopped once, the state holds nothing more to stop.
  host_.Log().Clear();
  EXPECT_FALSE(state.StopAnalysis(&in_, &out_, "Stopped again", true));
  EXPECT_TRUE(host_.Log().Entries().empty());
  EXPECT_EQ(Methods(), methods);
  EXPECT_EQ(host_.Trace().info_lines, (std::vector<std::string>{"Stopped", ""}));
}

// --- The progress text, from the progress the server reports.

TEST_F(AnalysisState_real_server, FrameTextFollowsTheFramesTheServerReports) {
  ShapeLayer(16);
  ConnectReportingChosenProgress(16);
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
  EXPECT_EQ(state.GetProgressText(&in_, &out_), "0% (frame 1 of 16)");
  EXPECT_TRUE(Requests().empty()) << "a job not yet started is not asked for its status";

  state.GetJob()->Start(&in_, &out_);
  state.MarkStartTime();
  PassTheFirstStatus(*state.GetJob());
  EXPECT_EQ(state.GetProgressText(&in_, &out_), "0% (frame 1 of 16)");

  const struct {
    std::int64_t samples;
    const char* text;
  } steps[] = {
      {1, "6% (frame 2 of 16)"},
      {8, "50% (frame 9 of 16)"},
      {15, "93% (frame 16 of 16)"},
  };
  for (const auto& step : steps) {
    const qel::client::JobStatus status = ReportSamples(*state.GetJob(), step.samples);
    EXPECT_EQ(status.jobState, kJobStateRunning) << step.samples;
    EXPECT_EQ(status.renderTime, RationalTime(step.samples, 25));
    EXPECT_EQ(state.GetProgressText(&in_, &out_), step.text) << step.samples;
  }
}

struct FieldCase {
  const char* name;
  std::int32_t field_order;
  const char* text;

  friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

class AnalysisState_real_server_fields : public AnalysisState_real_server,
                                         public testing::WithParamInterface<FieldCase> {};

TEST_P(AnalysisState_real_server_fields, FrameTextNamesTheFieldTheServerIsOn) {
  // 40 frames; the server counts samples, two to a frame when interlaced.
  const bool interlaced = GetParam().field_order >= 0;
  ShapeLayer(40, GetParam().field_order);
  ConnectReportingChosenProgress(interlaced ? 80 : 40);
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
  state.GetJob()->Start(&in_, &out_);
  PassTheFirstStatus(*state.GetJob());
  ReportSamples(*state.GetJob(), interlaced ? 32 : 16);
  EXPECT_EQ(state.GetProgressText(&in_, &out_), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Fields, AnalysisState_real_server_fields,
                         testing::Values(FieldCase{"UpperFirst", 0, "40% (frame 17U of 40)"},
                                         FieldCase{"LowerFirst", 1, "40% (frame 17L of 40)"},
                                         FieldCase{"WholeFrames", -1, "40% (frame 17 of 40)"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class AnalysisState_real_server_timing : public AnalysisState_real_server {
 protected:
  // A started job on a 16-frame layer, the server at `samples` done, the
  // analysis started now.
  void StartAt(std::int64_t samples) {
    ShapeLayer(16);
    ConnectReportingChosenProgress(16);
    job_ = AnalyzerServer::Create(&in_, &out_, {}, {});
    job_->Start(&in_, &out_);
    PassTheFirstStatus(*job_);
    ReportSamples(*job_, samples);
    origin_ = clock_.Now();
  }

  // The text `state` shows `seconds` after the start. A host polls at its
  // idle rate and the server answers in a fraction of it, so the status
  // request the last poll sent is answered before the clock moves on; one
  // left in flight across the jump would count as unanswered all that time.
  std::string TextAt(AnalysisState& state, double seconds) {
    job_->GetJobStatus(&in_, &out_, false);
    MoveClockTo(origin_, seconds);
    return state.GetProgressText(&in_, &out_);
  }

  void TearDown() override {
    job_.reset();  // its client holds the manager
    AnalysisState_real_server::TearDown();
  }

  boost::shared_ptr<AnalyzerServer> job_;
  std::uint64_t origin_ = 0;
};

TEST_F(AnalysisState_real_server_timing, FrameForSixSecondsThenTimeForThreeAlternately) {
  StartAt(8);  // 8 of 16 done: the estimate is the time taken so far
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(job_);
  state.SetStartTime(origin_);
  EXPECT_EQ(TextAt(state, 30), "50% (frame 9 of 16)");  // starts the period
  EXPECT_EQ(state.GetProgressMark(), origin_ + 30 * kSecond);
  EXPECT_EQ(TextAt(state, 36), "50% (frame 9 of 16)");
  EXPECT_EQ(TextAt(state, 36.5), "Time remaining: 37 seconds");
  EXPECT_EQ(TextAt(state, 39), "Time remaining: 37 seconds");  // 39 would be more
  EXPECT_EQ(TextAt(state, 39.5), "50% (frame 9 of 16)");       // past 9 s: the period ends
  EXPECT_EQ(state.GetProgressMark(), 0u);
  EXPECT_EQ(TextAt(state, 40), "50% (frame 9 of 16)");  // a new period
  EXPECT_EQ(state.GetProgressMark(), origin_ + 40 * kSecond);
  EXPECT_EQ(TextAt(state, 46.5), "Time remaining: 37 seconds");
}

TEST_F(AnalysisState_real_server_timing, NoTimeWhileThreeFramesOrFewerAreDone) {
  StartAt(3);
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(job_);
  state.SetStartTime(origin_);
  for (const double seconds : {1.0, 7.5, 9.5, 12.0, 20.0, 300.0}) {
    EXPECT_EQ(TextAt(state, seconds), "18% (frame 4 of 16)") << seconds;
  }
  EXPECT_EQ(state.GetProgressMark(), 0u);
  EXPECT_EQ(state.GetRemainingEstimate(), 0);
}

TEST_F(AnalysisState_real_server_timing, TimeRemainingTexts) {
  StartAt(8);
  const struct {
    double estimate;  // seconds; with half the frames done, the time taken
    const char* text;
  } cases[] = {
      {55, "Time remaining: 1 minute"},   {89, "Time remaining: 1 minute"},   {90, "Time remaining: 2 minutes"},
      {149, "Time remaining: 2 minutes"}, {150, "Time remaining: 3 minutes"}, {54, "Time remaining: 54 seconds"},
      {4, "Time remaining: 4 seconds"},   {3.5, "Time remaining: 4 seconds"}, {3, "50% (frame 9 of 16)"},
      {0.5, "50% (frame 9 of 16)"},
  };
  double at = 0;
  for (const auto& c : cases) {
    // A fresh state for each, since a state never shows a larger estimate.
    AnalysisState state(640, 480, 1, 1);
    state.SetJob(job_);
    EXPECT_EQ(TextAt(state, at), "50% (frame 9 of 16)");  // starts the period
    at += 7;
    state.SetStartTime(origin_ + static_cast<std::uint64_t>(at * kSecond) -
                       static_cast<std::uint64_t>(c.estimate * kSecond));
    EXPECT_EQ(TextAt(state, at), c.text) << c.estimate;
  }
}

TEST_F(AnalysisState_real_server_timing, OnTheLastFrameTheEstimateCoversOneFrame) {
  StartAt(15);  // frame 16 of 16: one frame left
  const struct {
    double seconds;  // taken so far, 15 frames' worth
    const char* text;
  } cases[] = {
      {37, "93% (frame 16 of 16)"},  // 37 / 15 rounds up to 3: too little to show
      {67, "Time remaining: 5 seconds"},
      {900, "Time remaining: 1 minute"},
  };
  for (const auto& c : cases) {
    AnalysisState state(640, 480, 1, 1);
    state.SetJob(job_);
    state.SetStartTime(origin_);
    TextAt(state, c.seconds - 7);  // starts the period
    EXPECT_EQ(TextAt(state, c.seconds), c.text) << c.seconds;
  }
}

TEST_F(AnalysisState_real_server_timing, ARisingEstimateStaysHiddenAndAFallingOneShows) {
  StartAt(8);
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(job_);
  state.SetStartTime(origin_);
  EXPECT_EQ(TextAt(state, 20), "50% (frame 9 of 16)");
  EXPECT_EQ(TextAt(state, 27), "Time remaining: 27 seconds");
  TextAt(state, 30);  // the period ends
  TextAt(state, 31);  // a new one
  // The server is still at frame 9: the estimate would rise to 38.
  EXPECT_EQ(TextAt(state, 37.5), "Time remaining: 27 seconds");
  EXPECT_EQ(state.GetRemainingEstimate(), 27);
  TextAt(state, 40.5);  // the period ends

  ReportSamples(*job_, 12);  // faster now: 4 frames left at 4 s each
  EXPECT_EQ(TextAt(state, 41), "75% (frame 13 of 16)");
  EXPECT_EQ(TextAt(state, 48), "Time remaining: 16 seconds");
  EXPECT_EQ(state.GetRemainingEstimate(), 16);
}

}  // namespace
}  // namespace qel::analysis
