// The analyzer on the real RPC client, against the stand-in analysis server
// running as its own process and serving a TRK file.
#include <gtest/gtest.h>

#include <string>

#include "lumora/LF_Constants.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/client/Manager.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/analysis/real_server_fixture.h"
#include "tests/support/trk_file.h"

namespace qel::analysis {
namespace {

using namespace std::chrono_literals;
using qel::client::Manager;

constexpr std::int32_t kFrames = kServedFrames;
constexpr std::int32_t kPoints = kServedPoints;
// Final job states as the server reports them.
constexpr std::int32_t kCancelled = 2;
constexpr std::int32_t kComplete = 4;

// A counted object that is not the RPC connection manager.
class StrangerManager final : public teskcore::utility::RefCountedObject {};

class AnalyzerServer_real_server : public RealServerTest {};

TEST_F(AnalyzerServer_real_server, StartPollsToCompleteAndDeliversTheTrackFile) {
  ConnectServing(trk_);
  {
    // The analyzer lives in an inner block because its client holds on to the manager. The
    // reference count at the end of the test can be back at 1 only once the analyzer is destroyed.
    const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
    analyzer->Start(&in_, &out_);
    EXPECT_EQ(analyzer->GetJobStage(), kJobStarted);
    EXPECT_FALSE(analyzer->GetJobIdentifier().IsNil());
    EXPECT_FALSE(analyzer->GetJobInput().ProjectPath.empty());
    EXPECT_EQ(TempProjects().size(), 1u);
    EXPECT_TRUE(analyzer->IsJobValid(&in_, &out_));  // the first poll finds it waiting

    ASSERT_EQ(PollToTheEnd(*analyzer).jobState, kComplete);
    // Valid means waiting or running, not merely known to the server, so a finished job gives
    // false although its results can still be fetched below.
    EXPECT_FALSE(analyzer->IsJobValid(&in_, &out_));  // known, but no longer running
    EXPECT_FALSE(analyzer->ReportJobFailure(&in_, &out_));

    const auto results = analyzer->GetJobResults(&in_, &out_);
    ASSERT_TRUE(results);
    EXPECT_EQ(results->StartFrame, analyzer->GetFirstSampleIndex());
    EXPECT_EQ(results->NumFeatures, kPoints);
    EXPECT_EQ(results->NumFrames, kFrames);
    // Reads the served file directly as the reference. Coordinates are compared exactly, so they
    // must come through the RPC without any rounding.
    const auto expected = vistrel::support::read_trk(trk_);
    ASSERT_TRUE(expected.ok);
    ASSERT_EQ(results->features->size(), expected.table.cells.size());
    for (std::size_t i = 0; i < expected.table.cells.size(); ++i) {
      const auto& got = (*results->features)[i];
      const auto& want = expected.table.cells[i];
      ASSERT_EQ(got.x, want.x) << "cell " << i;
      ASSERT_EQ(got.y, want.y) << "cell " << i;
      ASSERT_EQ(got.status, want.status) << "cell " << i;
      ASSERT_EQ(got.fourth, want.fourth) << "cell " << i;
    }

    // End has the host delete the temporary project and puts the stage back to kJobCreated; up to
    // here the project stays outstanding.
    analyzer->End(&in_, &out_);
    EXPECT_EQ(analyzer->GetJobStage(), kJobCreated);
    EXPECT_TRUE(TempProjects().empty());
  }
  EXPECT_EQ(manager_->GetRefCount(), 1u) << "the client let go of its manager";
}

TEST_F(AnalyzerServer_real_server, CancelEndsTheJobWithoutResults) {
  ConnectServing(trk_);
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  analyzer->Start(&in_, &out_);
  // Cancelled is an end state of its own: there are no results and the job is no longer valid, but
  // it is not a failure, so ReportJobFailure has nothing to report.
  analyzer->CancelJob(&in_, &out_);
  EXPECT_EQ(analyzer->GetJobStatus(&in_, &out_, true).jobState, kCancelled);
  EXPECT_FALSE(analyzer->GetJobResults(&in_, &out_));
  EXPECT_FALSE(analyzer->IsJobValid(&in_, &out_));
  EXPECT_FALSE(analyzer->ReportJobFailure(&in_, &out_));
}

TEST_F(AnalyzerServer_real_server, StopAnalysisCancelsAndEndsAHeldJob) {
  ConnectServing(trk_);
  AnalysisState state(640, 480, 1, 1);
  state.SetJob(AnalyzerServer::Create(&in_, &out_, {}, {}));
  state.GetJob()->Start(&in_, &out_);
  // Keeps the job alive past StopAnalysis, which clears the state's own pointer, so that its final
  // state can still be asked for.
  const auto job = state.GetJob();
  EXPECT_TRUE(state.StopAnalysis(&in_, &out_, "Stopped", true));
  EXPECT_FALSE(state.GetJob());
  EXPECT_TRUE(TempProjects().empty());
  EXPECT_EQ(job->GetJobStatus(&in_, &out_, true).jobState, kCancelled);
}

TEST_F(AnalyzerServer_real_server, AMissingTrackFileFailsTheJobWithItsReason) {
  ConnectServing(dir_ / "missing.trk");
  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  // Start succeeds even though the file is missing. The error appears later as a failed job state,
  // with the reason in the server's text.
  analyzer->Start(&in_, &out_);
  ASSERT_EQ(PollToTheEnd(*analyzer).jobState, kJobStateFailed);
  EXPECT_TRUE(analyzer->ReportJobFailure(&in_, &out_));
  const std::string message = out_.return_msg;
  EXPECT_NE(message.find("missing.trk"), std::string::npos) << message;
  EXPECT_NE(message.find("cannot be opened"), std::string::npos) << message;
  EXPECT_EQ(out_.out_flags & 0x100, 0x100);
  // ReportJobFailure puts the server's text into return_msg, so asking for the text directly gives
  // the same string.
  EXPECT_EQ(analyzer->GetJobFailureZString(&in_, &out_), message);
  EXPECT_FALSE(analyzer->GetJobResults(&in_, &out_));
  EXPECT_FALSE(analyzer->IsJobValid(&in_, &out_));
}

TEST_F(AnalyzerServer_real_server, IsJobValidOnlyForAJobTheServerIsRunning) {
  ConnectServing(trk_);
  EXPECT_FALSE(AnalyzerServer::CreateFromRecord(AnalyzerRecord{})->IsJobValid(&in_, &out_));

  // A made-up identifier with the stage kJobStarted: the stage in a record is not enough, the
  // server itself has to know the job.
  AnalyzerRecord stranger;
  stranger.job_identifier = teskcore::utility::Guid::CreateUnique();
  stranger.job_stage = kJobStarted;
  EXPECT_FALSE(AnalyzerServer::CreateFromRecord(stranger)->IsJobValid(&in_, &out_));

  // A saved job reopened by its identifier is the same job to the server.
  const auto started = AnalyzerServer::Create(&in_, &out_, {}, {});
  started->Start(&in_, &out_);
  AnalyzerRecord saved;
  saved.job_identifier = started->GetJobIdentifier();
  saved.job_stage = kJobStarted;
  const auto reopened = AnalyzerServer::CreateFromRecord(saved);
  EXPECT_TRUE(reopened->IsJobValid(&in_, &out_));
  ASSERT_EQ(PollToTheEnd(*reopened).jobState, kComplete);
  EXPECT_FALSE(reopened->IsJobValid(&in_, &out_));
  // Ended through started, whose job input names the temporary project; saved took over just the
  // identifier and the stage.
  started->End(&in_, &out_);
}

TEST_F(AnalyzerServer_real_server, AManagerWithoutAConnectionStartsNoJob) {
  manager_ = new Manager();  // never connected: no RPC client to send through
  served_ = manager_.get();
  AnalyzerRecord record;
  // A real identifier, so the false answer comes from the lack of a connection and not from an
  // empty job.
  record.job_identifier = teskcore::utility::Guid::CreateUnique();
  EXPECT_FALSE(AnalyzerServer::CreateFromRecord(record)->IsJobValid(&in_, &out_));

  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  // Start throws a plain int, caught by hand so that its value can be compared. FAIL returns from
  // the test, so the checks after the block run only once an int was caught.
  try {
    analyzer->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, LF_Err_SERVER_UNAVAILABLE);
  }
  EXPECT_EQ(analyzer->GetJobStage(), kJobStartFailed);
  EXPECT_TRUE(TempProjects().empty());
  EXPECT_STREQ(out_.return_msg, std::string(kCouldNotLaunchServer).c_str());
}

TEST_F(AnalyzerServer_real_server, AManagerOfAnotherKindMakesNoClient) {
  // Counted like a manager but of another type, so the analyzer must find out the kind before
  // using it as one. The closing count of 1 shows that the refused object is left with no extra
  // reference.
  boost::intrusive_ptr<StrangerManager> stranger(new StrangerManager());
  served_ = stranger.get();
  AnalyzerRecord record;
  record.job_identifier = teskcore::utility::Guid::CreateUnique();
  EXPECT_FALSE(AnalyzerServer::CreateFromRecord(record)->IsJobValid(&in_, &out_));

  const auto analyzer = AnalyzerServer::Create(&in_, &out_, {}, {});
  try {
    analyzer->Start(&in_, &out_);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, LF_Err_SERVER_UNAVAILABLE);
  }
  EXPECT_EQ(analyzer->GetJobStage(), kJobStartFailed);
  EXPECT_EQ(stranger->GetRefCount(), 1u);
}

}  // namespace
}  // namespace qel::analysis
