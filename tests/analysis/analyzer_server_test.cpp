/*
 * Drives AnalyzerServer and the host operations of AnalysisState against a scripted server and a
 * simulated host. The fixture builds a clip layer with an effect, hands out a counted manager
 * through the host's factory and installs a connector that leads clients to the scripted server. A
 * test sets the script, makes an analyzer with Create or CreateFromRecord, calls it, and reads
 * back the server's calls, the host's log, outstanding temporary projects, trace lines or out_. A
 * status poll may answer with what an earlier poll fetched, so some tests poll once more than the
 * script suggests.
 */
#include "qel/analysis/src/AnalyzerServer.h"

#include <cstdio>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "teskcore/config/ConfigError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

#include "lumora/LF_Constants.h"
#include "lumora/host/Host.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/support/scripted_analysis_client.h"

namespace qel::analysis {
namespace {

using vistrel::support::ScriptedConnector;
using vistrel::support::ScriptedManager;
using vistrel::support::ScriptedServer;
using vistrel::support::ServerScript;

// A fixed identifier that is not nil. SetUp scripts it as the answer to CreateJob, and records
// built with it name a job the scripted server accepts.
teskcore::utility::Guid JobGuid() {
  teskcore::utility::Guid id;
  id.Data1 = 0xABCD;
  return id;
}

class AnalyzerServerTest : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = new ScriptedManager();
    manager_->AddRef();  // the test's own reference
    // Records the create flag of each request. The manager is withheld when it is switched off, or
    // when it would have to be created and the caller did not ask for that. It is returned without
    // adding a reference here.
    host_.connection_manager_factory = [this](bool create) -> teskcore::utility::RefCountedInterface* {
      manager_requests_.push_back(create);
      if (!manager_present_ || (manager_needs_create_ && !create)) return nullptr;
      return manager_;
    };
    host_.temp_directory = testing::TempDir();
    lumora::host::FootageItem item;
    item.name = u"clip";
    lumora::host::Layer layer;
    // The item has to be added first, as the layer refers to it by the id that AddItem returns.
    layer.item_id = host_.Comp().AddItem(item).id;
    lumora::host::EffectInstance& effect = host_.AddEffect(host_.Comp().AddLayer(layer).id);
    in_.basic_suite = host_.BasicSuite();
    in_.effect_ref = host_.RefOf(effect);
    in_.utils = host_.Utils();
    ServerScript script;
    script.create_job = JobGuid();
    server_ = std::make_shared<ScriptedServer>(script);
    // Installed outside the fixture, so TearDown has to remove it again.
    InstallClientConnector(std::make_shared<ScriptedConnector>(server_));
    // The sink captures this fixture, so the previous one must be put back before the fixture goes
    // away.
    previous_sink_ = teskcore::debug::SetTraceSink([this](std::string_view line) { traced_.emplace_back(line); });
  }
  void TearDown() override {
    teskcore::debug::SetTraceSink(previous_sink_);
    teskcore::debug::ClearTraceLevels();
    InstallClientConnector(nullptr);
    // Analyzers local to the test body are gone by now, so just the reference taken in SetUp may
    // be left.
    EXPECT_EQ(manager_->GetRefCount(), 1u) << "manager references must balance";
    manager_->Release();
  }

  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const auto& call : server_->Calls()) methods.push_back(call.method);
    return methods;
  }
  std::vector<std::string> TempProjects() { return host_.GetLedger().Outstanding({lumora::host::LedgerKind::kTempProject}); }
  // Names must match exactly. In these tests "Analysis Host Suite 2 fn0" makes the temporary
  // project and fn1 deletes it.
  int HostCalls(const std::string& name) {
    int count = 0;
    for (const auto& entry : host_.Log().Entries()) count += entry == name;
    return count;
  }

  lumora::host::Host host_;
  ScriptedManager* manager_ = nullptr;
  bool manager_present_ = true;
  bool manager_needs_create_ = false;
  std::vector<bool> manager_requests_;
  std::shared_ptr<ScriptedServer> server_;
  LF_InData in_{};
  LF_OutData out_{};
  std::vector<std::string> traced_;
  teskcore::debug::TraceSink previous_sink_;
};

TEST_F(AnalyzerServerTest, StartSendsTheProjectPathAndTraces) {
  // Lets the level 5 messages of Start through to traced_; TearDown clears the level again.
  teskcore::debug::SetTraceLevel("AnalyzerServer", 5);
  {
    const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
    analyzer->Start(&in_, &out_);
    EXPECT_EQ(analyzer->GetJobStage(), kJobStarted);
    EXPECT_EQ(analyzer->GetJobIdentifier(), JobGuid());
    ASSERT_EQ(server_->JobInputs().size(), 1u);
    const teskcore::utility::UTF16String path = server_->JobInputs()[0].ProjectPath;
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(analyzer->GetJobInput().ProjectPath, path);
    EXPECT_EQ(TempProjects().size(), 1u);
    EXPECT_EQ(Methods(), (std::vector<std::string>{"IsPresent", "GetAnalysisServerProcessID", "CreateJob"}));
    const std::string tid = std::to_string(teskcore::debug::GetCurrentThreadID());
    ASSERT_EQ(traced_.size(), 2u);
    EXPECT_EQ(traced_[0],
              "<" + tid + "> <AnalyzerServer> <5> Create Temp Project: " + teskcore::utility::UTF16to8(path) + "\r\n");
    EXPECT_EQ(traced_[1], "<" + tid + "> <AnalyzerServer> <5> Start " + JobGuid().AsUTF8String() + "\r\n");

    analyzer->End(&in_, &out_);
    EXPECT_EQ(analyzer->GetJobStage(), kJobCreated);
    EXPECT_TRUE(TempProjects().empty());
    // A second End asks again for the same project, which the host no longer has.
    EXPECT_THROW(analyzer->End(&in_, &out_), int);
    // One delete request from each End, the failing second one included.
    EXPECT_EQ(HostCalls("Analysis Host Suite 2 fn1"), 2);
    // Start and both End calls share one client, which is released with the analyzer when the
    // block closes.
    EXPECT_EQ(server_->ClientsMade(), 1);
  }
  EXPECT_EQ(server_->ClientsAlive(), 0);
}

TEST_F(AnalyzerServerTest, StartWithoutAManagerFailsWith515) {
  manager_present_ = false;
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  try {
    analyzer->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 515);
  }
  EXPECT_EQ(analyzer->GetJobStage(), kJobStartFailed);
  EXPECT_STREQ(out_.return_msg, std::string(kCouldNotLaunchServer).c_str());
  EXPECT_EQ(out_.out_flags & 0x100, 0x100);
  // Start looks for its client before it asks the host for a project, so without a manager no
  // project is made and there is none to delete.
  EXPECT_TRUE(server_->Calls().empty());
  EXPECT_EQ(HostCalls("Analysis Host Suite 2 fn0"), 0);
}

TEST_F(AnalyzerServerTest, AFailedCreateJobIsAFailedStartThatDeletesTheProject) {
  // A nil identifier from CreateJob is a refusal. The project exists by then, so Start deletes it,
  // clears the path and throws the same 515 as for an absent manager.
  server_->Script().create_job = {};
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  try {
    analyzer->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 515);
  }
  EXPECT_EQ(analyzer->GetJobStage(), kJobStartFailed);
  EXPECT_TRUE(analyzer->GetJobIdentifier().IsNil());
  EXPECT_TRUE(TempProjects().empty());
  EXPECT_EQ(HostCalls("Analysis Host Suite 2 fn1"), 1);
  EXPECT_TRUE(analyzer->GetJobInput().ProjectPath.empty());
  EXPECT_STREQ(out_.return_msg, std::string(kCouldNotLaunchServer).c_str());
}

TEST_F(AnalyzerServerTest, AHostErrorMakingTheProjectKeepsItsCode) {
  // Where a server failure becomes 515, the host's own code 7 comes out of Start unchanged. No
  // project was made, so fn1 is not called; the message is the same in both cases.
  host_.Injector().Fail("Analysis Host Suite 2 fn0", 1, 7);
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  try {
    analyzer->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 7);
  }
  EXPECT_EQ(analyzer->GetJobStage(), kJobStartFailed);
  EXPECT_EQ(HostCalls("Analysis Host Suite 2 fn1"), 0);
  EXPECT_STREQ(out_.return_msg, std::string(kCouldNotLaunchServer).c_str());
}

TEST_F(AnalyzerServerTest, ARejectedLayerMakesNoAnalyzer) {
  // Create itself checks the layer: one that points at no item is refused with 514 before there is
  // an analyzer to start.
  host_.Comp().layers.front().item_id = 0;
  try {
    AnalyzerServer::Create(&in_, &out_, {}, {});
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 514);
  }
  EXPECT_STREQ(out_.return_msg, "Effect only works with video layers");
}

struct ValidityCase {
  const char* name;
  std::int32_t job_state;
  bool valid;

  friend void PrintTo(const ValidityCase& c, std::ostream* out) { *out << c.name; }
};

class IsJobValidTest : public AnalyzerServerTest, public testing::WithParamInterface<ValidityCase> {};

TEST_P(IsJobValidTest, ValidOnlyWhileWaitingOrRunning) {
  // The script holds this one status and the record names a known job, so the state number alone
  // decides: 0 and 1 are valid, 2, 3 and 4 are not.
  server_->Script().statuses = {qel::client::JobStatus{GetParam().job_state, 0, 0}};
  AnalyzerRecord record;
  record.job_identifier = JobGuid();
  record.job_stage = kJobStarted;
  const auto analyzer = AnalyzerServer::CreateFromRecord(record);
  EXPECT_EQ(analyzer->IsJobValid(&in_, &out_), GetParam().valid);
  EXPECT_EQ(manager_requests_.front(), false);  // the first question never makes a manager
}

INSTANTIATE_TEST_SUITE_P(States, IsJobValidTest,
                         testing::Values(ValidityCase{"Waiting", 0, true}, ValidityCase{"Running", 1, true},
                                         ValidityCase{"Ended", 2, false}, ValidityCase{"Failed", 3, false},
                                         ValidityCase{"Complete", 4, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AnalyzerServerTest, IsJobValidAnswersFalseEarly) {
  const auto zero = AnalyzerServer::CreateFromRecord(AnalyzerRecord{});
  EXPECT_FALSE(zero->IsJobValid(&in_, &out_));
  for (const auto& call : server_->Calls()) EXPECT_NE(call.method, "IsJobValid");

  AnalyzerRecord record;
  record.job_identifier = JobGuid();
  manager_needs_create_ = true;  // none exists yet
  const auto no_manager = AnalyzerServer::CreateFromRecord(record);
  // Asking whether a job is valid must not bring a manager into being, so the factory answers
  // null. The result is a quiet false, with no message and no flags.
  EXPECT_FALSE(no_manager->IsJobValid(&in_, &out_));
  EXPECT_STREQ(out_.return_msg, "");
  EXPECT_EQ(out_.out_flags, 0);

  manager_needs_create_ = false;
  // From here one condition at a time is broken and the one before it restored, so each false has
  // a single cause: no connection, a job that is not valid, no server present.
  server_->Script().rpc_connection = false;
  EXPECT_FALSE(no_manager->IsJobValid(&in_, &out_));
  server_->Script().rpc_connection = true;
  server_->Script().job_valid = false;
  EXPECT_FALSE(no_manager->IsJobValid(&in_, &out_));
  server_->Script().job_valid = true;
  server_->Script().present = false;
  EXPECT_FALSE(no_manager->IsJobValid(&in_, &out_));
}

TEST_F(AnalyzerServerTest, ReportJobFailureUsesTheLastKnownStatus) {
  // Two statuses take three calls. The first call answers with the initial status while the
  // running one is fetched, the second sees 1, and the third sees 3 and reports the failure.
  server_->Script().statuses = {qel::client::JobStatus{1, 0, 0}, qel::client::JobStatus{3, 0, 0}};
  // These 302 characters are cut to 255 in return_msg, so the %s lies beyond the cut.
  server_->Script().failure_text = std::string(300, 'e') + "%s";
  AnalyzerRecord record;
  record.job_identifier = JobGuid();
  const auto analyzer = AnalyzerServer::CreateFromRecord(record);
  EXPECT_FALSE(analyzer->ReportJobFailure(&in_, &out_));  // answers the status before the first delivered
  EXPECT_FALSE(analyzer->ReportJobFailure(&in_, &out_));  // running
  EXPECT_TRUE(analyzer->ReportJobFailure(&in_, &out_));   // failed
  EXPECT_EQ(std::string(out_.return_msg), std::string(255, 'e'));
  for (const auto& call : server_->Calls()) {
    if (call.method == "GetJobStatus") {
      // Reporting a failure must not wait for the server, so its polls are non-blocking.
      EXPECT_TRUE(call.non_blocking);
      EXPECT_EQ(call.job, JobGuid());
    }
  }
}

TEST_F(AnalyzerServerTest, ALostServerFailsTheJobWithTheCouldNotAcquireMessage) {
  server_->Script().statuses = {qel::client::JobStatus{1, 0, 0}};
  server_->Script().failure_text = "never asked";
  AnalyzerRecord record;
  record.job_identifier = JobGuid();
  record.job_stage = 2;
  const auto analyzer = AnalyzerServer::CreateFromRecord(record);
  analyzer->GetJobStatus(&in_, &out_, true);
  EXPECT_FALSE(analyzer->ReportJobFailure(&in_, &out_));  // running, server still there

  // With the server gone the state turns to failed although the last scripted status was running,
  // for both values of the last argument.
  server_->Script().lost_server = true;
  EXPECT_EQ(analyzer->GetJobStatus(&in_, &out_, true).jobState, kJobStateFailed);
  EXPECT_EQ(analyzer->GetJobStatus(&in_, &out_, false).jobState, kJobStateFailed);
  EXPECT_FALSE(analyzer->IsJobValid(&in_, &out_));
  // Cleared so that the message and flag below can come only from this report.
  out_ = LF_OutData{};
  EXPECT_TRUE(analyzer->ReportJobFailure(&in_, &out_));
  EXPECT_EQ(std::string(out_.return_msg), kCouldNotAcquireServer);
  EXPECT_NE(out_.out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  for (const auto& call : server_->Calls()) EXPECT_NE(call.method, "GetJobFailureZString") << "a gone server has no text";
}

TEST_F(AnalyzerServerTest, TheCountedResultsFormAssertsAndAnswersTheOther) {
  auto results = boost::make_shared<AllFeatures>();
  results->NumFrames = 3;
  server_->Script().results = results;
  const auto analyzer = AnalyzerServer::CreateFromRecord(AnalyzerRecord{});
  // Both start at 9, so the zeros below show that the call wrote them.
  std::uint32_t a = 9, b = 9;
  EXPECT_EQ(analyzer->GetJobResults(&in_, &out_, a, b), results);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}


// --- The analysis state's host operations.

TEST_F(AnalyzerServerTest, StartAnalysisCreatesTheJobAndDumpsTheSettings) {
  AnalysisState state(640, 480, 1, 1);
  testing::internal::CaptureStdout();
  state.StartAnalysis(&in_, &out_, {}, TrackerParameters{}, true);
  std::fflush(stdout);
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("tracker.max_iterations: 25.000000\n\n"), std::string::npos);
  ASSERT_TRUE(state.GetJob());
  EXPECT_EQ(state.GetJob()->GetJobStage(), kJobCreated);
  EXPECT_EQ(state.GetDetailedAnalysis(), kDetailedTrue);
  EXPECT_NE(state.GetJobCreationTime(), 0u);
  EXPECT_EQ(HostCalls("LF QX Adv App Suite 1 fn6"), 1);
  EXPECT_TRUE(server_->Calls().empty());  // created, not started
}

TEST_F(AnalyzerServerTest, ARejectedLayerLeavesNoJob) {
  // With this bit set the layer is refused; FrameStatusTable reads the text for it, which is about
  // time remapping.
  host_.Comp().layers.front().flags |= 0x400;
  AnalysisState state(640, 480, 1, 1);
  testing::internal::CaptureStdout();
  EXPECT_THROW(state.StartAnalysis(&in_, &out_, {}, TrackerParameters{}, true), int);
  // GoogleTest allows one capture of stdout at a time, so this one is ended even though its text
  // is not used.
  testing::internal::GetCapturedStdout();
  // A refusal leaves these values as on a new state, even though detailed analysis was asked for
  // in the call.
  EXPECT_FALSE(state.GetJob());
  EXPECT_EQ(state.GetDetailedAnalysis(), kDetailedIndeterminate);
  EXPECT_EQ(state.GetJobCreationTime(), 0u);
}

TEST_F(AnalyzerServerTest, StopAnalysisCancelsAndEndsAHeldJob) {
  AnalysisState state(640, 480, 1, 1);
  // Cleared so that an empty log shows that StopAnalysis without a job makes no host call.
  host_.Log().Clear();
  EXPECT_FALSE(state.StopAnalysis(&in_, &out_, "Stopped", true));
  EXPECT_TRUE(host_.Log().Entries().empty());

  state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
  state.GetJob()->Start(&in_, &out_);
  EXPECT_TRUE(state.StopAnalysis(&in_, &out_, "Stopped", true));
  EXPECT_FALSE(state.GetJob());
  // CancelJob is the last thing sent to the server; the project is deleted through the host.
  EXPECT_EQ(Methods().back(), "CancelJob");
  EXPECT_TRUE(TempProjects().empty());
  EXPECT_EQ(host_.Trace().info_lines, (std::vector<std::string>{"Stopped", ""}));
}

TEST_F(AnalyzerServerTest, StopAnalysisDropsAJobTheServerNeverHadWithoutAskingIt) {
  // Cancel pressed before the job started, then with its start failed; no
  // server is reachable either time.
  for (const bool start_failed : {false, true}) {
    SCOPED_TRACE(start_failed ? "start failed" : "never started");
    AnalysisState state(640, 480, 1, 1);
    state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
    manager_present_ = false;
    if (start_failed) {
      testing::internal::CaptureStdout();
      EXPECT_ANY_THROW(state.GetJob()->Start(&in_, &out_));
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(state.GetJob()->GetJobStage(), kJobStartFailed);
    }
    const size_t calls = server_->Calls().size();
    host_.Trace().info_lines.clear();
    // A failed start leaves its message and flag in out_. Clearing them lets the check below show
    // that StopAnalysis adds no message of its own.
    out_.out_flags = 0;
    out_.return_msg[0] = '\0';
    EXPECT_TRUE(state.StopAnalysis(&in_, &out_, "Stopped", true));
    EXPECT_FALSE(state.GetJob());
    EXPECT_EQ(server_->Calls().size(), calls);
    EXPECT_EQ(std::string(out_.return_msg), "");
    EXPECT_EQ(host_.Trace().info_lines, (std::vector<std::string>{"Stopped", ""}));
    EXPECT_TRUE(TempProjects().empty());
    // Puts the fixture back so that the second pass begins like the first.
    manager_present_ = true;
  }
}

TEST_F(AnalyzerServerTest, FrameStatusTable) {
  AnalysisState state(640, 480, 1, 1);
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 0, false), kStatusNotAnalyzed);
  state.SetRestartRequested(true);
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 0, false), kStatusAnalyzing);
  state.SetRestartRequested(false);

  AllFeatures table;
  table.NumFrames = 10;
  table.NumFeatures = 1;
  table.StartFrame = 0;
  // A default table already owns a vector. One cell for each of 10 frames and 1 feature keeps its
  // size in step with the counts.
  table.features->resize(10);
  state.SetFeatures(table);
  // Taken from the layer as it is now, so the layer counts as covered until its duration changes
  // below.
  state.SetJobInput(AnalyzerServer::GetJobInputFromLayer(&in_, &out_, false));
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 3, false), kStatusAnalyzed);
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 10, false), kStatusOutsideRange);
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 10, true), kStatusOutsideRangeRelaxed);
  // Frame 3 still has data, but coverage is judged for the layer as a whole and comes before the
  // answer for a single frame.
  host_.Comp().layers.front().duration = 20;  // the layer now reaches unanalysed frames
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 3, false), kStatusNotCovered);

  // The layer is still too long, so this also shows that an unusable layer outranks incomplete
  // coverage. The reason goes into the status text while the flag and message in out_ stay clear,
  // so a status query raises no error message.
  host_.Comp().layers.front().flags |= 0x400;
  EXPECT_EQ(state.GetAnalysisStatus(&in_, &out_, 3, false), kStatusLayerUnusable);
  EXPECT_EQ(state.GetStatusText(), u"Effect doesn\u2019t work with Time Remapping");
  EXPECT_EQ(out_.out_flags & 0x100, 0);
  EXPECT_STREQ(out_.return_msg, "");
}

TEST_F(AnalyzerServerTest, ProgressTextThroughTheHost) {
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
  // Before the job starts the status is the default one: frame 0 of 250.
  EXPECT_EQ(state.GetProgressText(&in_, &out_), "0% (frame 1 of 250)");
  // A position of 16/25 is frame 16 counted from zero, shown as number 17; 16 of 250 is 6.4
  // percent, shown as 6.
  server_->Script().statuses = {qel::client::JobStatus{1, {16, 25}, 1}};
  state.GetJob()->Start(&in_, &out_);
  state.GetProgressText(&in_, &out_);  // delivers the running status
  EXPECT_EQ(state.GetProgressText(&in_, &out_), "6% (frame 17U of 250)");
}

TEST_F(AnalyzerServerTest, SizeMismatchReport) {
  AnalysisState state(640, 480, 1, 1);
  // Errors recorded by earlier tests could still be in the list, so it is emptied to make the
  // count of 1 below belong to this call.
  teskcore::config::ClearRecordedErrors();
  // The message needs the old size, so it has to be built before the new one is stored; otherwise
  // it would name 1920x1080 twice. The results are dropped as well, which leaves no frames.
  state.ResetForSourceSize(&in_, &out_, u"Layer 1", 1920, 1080);
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message,
            u"Effect for layer \u201cLayer 1\u201d requires re-analysis because the source dimensions have changed "
            u"from 640x480 to 1920x1080");
  EXPECT_EQ(state.GetSourceWidth(), 1920);
  EXPECT_EQ(state.GetFrameCount(), 0);
  // With true as the third argument the mismatch is thrown as an exception.
  EXPECT_THROW(state.ReportSizeMismatch(&in_, &out_, true, u"L", 1, 2, 3, 4), StateDeserializationFailed);
}

}  // namespace
}  // namespace qel::analysis
