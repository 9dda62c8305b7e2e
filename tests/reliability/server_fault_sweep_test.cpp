// The analysis job as the effect runs it (the analyzer on the real RPC
// client), against a scripted server whose every reply in turn is missing
// its value, malformed, an error, late, or cut off with the connection; and
// against the stand-in server process killed at each stage of a job. Every
// run must end without hanging a poll or the host, leave no temporary
// project behind, and the next job must work.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "lumora/host/Host.h"
#include "pivora/PivoraTesting.h"
#include "qel/analysis/rpc/RpcClientConnector.h"
#include "qel/analysis/src/AnalysisClient.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/client/Client.h"
#include "teskcore/serialization/BinaryText.h"
#include "teskcore/serialization/Variant.h"
#include "tests/client/scripted_connection.h"
#include "tests/support/synthetic_trk.h"
#include "tests/teskcore/watchdog.h"

namespace qel::analysis {
namespace {

using namespace std::chrono_literals;
using teskcore::serialization::AddToObject;
using teskcore::serialization::MakeVariant;
using teskcore::serialization::VariantObject;

constexpr std::int64_t kFrames = 4, kPoints = 3;

// A host with one clip layer and the effect on it, handing the analyzer the
// manager the test gives it.
class AnalysisHost {
 public:
  explicit AnalysisHost(const std::filesystem::path& temp) {
    host.connection_manager_factory = [this](bool) -> teskcore::utility::RefCountedInterface* { return manager; };
    host.temp_directory = temp.string();
    lumora::host::FootageItem item;
    item.name = u"clip";
    lumora::host::Layer layer;
    layer.item_id = host.Comp().AddItem(item).id;
    lumora::host::EffectInstance& effect = host.AddEffect(host.Comp().AddLayer(layer).id);
    in.basic_suite = host.BasicSuite();
    in.effect_ref = host.RefOf(effect);
    in.utils = host.Utils();
  }

  std::vector<std::string> TempProjects() {
    return host.GetLedger().Outstanding({lumora::host::LedgerKind::kTempProject});
  }

  lumora::host::Host host;
  teskcore::utility::RefCountedInterface* manager = nullptr;
  LF_InData in{};
  LF_OutData out{};
};

struct JobOutcome {
  bool started = false;
  std::int32_t last_state = -1;
  bool results = false;
  double longest_poll_ms = 0.0;
};

// Start, non-blocking polls until a final state (or the limit), results
// when complete, End; nothing thrown escapes.
JobOutcome RunJob(AnalysisHost& h, std::chrono::milliseconds limit = 1500ms) {
  JobOutcome outcome;
  boost::shared_ptr<AnalyzerServer> analyzer;
  try {
    analyzer = AnalyzerServer::Create(&h.in, &h.out, {}, {});
    analyzer->Start(&h.in, &h.out);
    outcome.started = true;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
      const auto before = std::chrono::steady_clock::now();
      outcome.last_state = analyzer->GetJobStatus(&h.in, &h.out, true).jobState;
      outcome.longest_poll_ms = std::max(
          outcome.longest_poll_ms,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      if (outcome.last_state > kJobStateRunning) break;
      std::this_thread::sleep_for(2ms);
    }
    if (outcome.last_state == 4) {
      const auto results = analyzer->GetJobResults(&h.in, &h.out);
      outcome.results = results && results->NumFrames == kFrames && results->NumFeatures == kPoints;
    }
  } catch (...) {
  }
  if (analyzer) {
    try {
      analyzer->End(&h.in, &h.out);
    } catch (...) {
    }
  }
  return outcome;
}

std::string EncodedCells() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < kFrames * kPoints; ++i)
    for (const std::int32_t v : {32 * i, 16 * i, i < kPoints ? 1 : 0, 0})
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
  return teskcore::utility::EncodeBinaryDataToUTF8String(bytes);
}

// A job that completes at once with a small table.
void ScriptHealthyJob(vistrel::support::ScriptedAnalysisServer& server) {
  VariantObject status;
  AddToObject(status, "jobState", boost::any(std::int64_t{4}));
  AddToObject(status, "renderTime",
              boost::any(VariantObject{{"value", MakeVariant(boost::any(std::int64_t{kFrames}))},
                                       {"scale", MakeVariant(boost::any(std::int64_t{25}))}}));
  AddToObject(status, "fieldType", boost::any(std::int64_t{0}));
  server.SetValue("GetJobStatus", status);
  VariantObject results;
  AddToObject(results, "NumFeatures", boost::any(kPoints));
  AddToObject(results, "StartFrame", boost::any(std::int64_t{0}));
  AddToObject(results, "NumFrames", boost::any(kFrames));
  AddToObject(results, "FeaturesVector", boost::any(EncodedCells()));
  server.SetValue("GetJobResults", results);
}

enum class Fault { kNoValue, kMalformed, kError, kLate, kClosed };

struct FaultCase {
  const char* method;
  Fault fault;
};

std::string Name(const FaultCase& c) {
  static const char* const kFaults[] = {"NoValue", "Malformed", "Error", "Late", "Closed"};
  return std::string(c.method) + "_" + kFaults[static_cast<int>(c.fault)];
}

class ScriptedServerFaults : public qel::client::testing::ScriptedConnectionTest,
                             public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    ScriptedConnectionTest::SetUp();
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-faults-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    InstallRpcClientConnector();
  }
  void TearDown() override {
    InstallClientConnector(nullptr);
    ScriptedConnectionTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST_P(ScriptedServerFaults, TheJobEndsCleanAndTheNextOneWorks) {
  const FaultCase& c = GetParam();
  ConnectOrFail();
  ScriptHealthyJob(*server_);
  switch (c.fault) {
    case Fault::kNoValue: server_->SetNoValue(c.method); break;
    case Fault::kMalformed: server_->SetRaw(c.method, "garbage{"); break;
    case Fault::kError: server_->SetError(c.method, 8, "server error: injected"); break;
    case Fault::kLate: server_->SetDelay(c.method, 300ms); break;
    case Fault::kClosed: server_->SetClose(c.method); break;
  }
  {
    AnalysisHost h(dir_);
    h.manager = manager_.get();
    // An error reply, a cut connection and a reply too garbled to be one
    // (the client closes the connection on it) all fail the request.
    const bool status_lost = std::string(c.method) == "GetJobStatus" &&
                             (c.fault == Fault::kError || c.fault == Fault::kMalformed || c.fault == Fault::kClosed);
    const bool status_missing = std::string(c.method) == "GetJobStatus" && c.fault == Fault::kNoValue;
    // A job that ends stops polling at its final state: the long limit only
    // matters on a loaded machine.
    const JobOutcome faulty = RunJob(h, status_missing ? 1500ms : 20s);
    EXPECT_TRUE(h.TempProjects().empty()) << "a temporary project was left behind";
    // A poll never waits for the server: the host's idle poll must stay quick.
    EXPECT_LT(faulty.longest_poll_ms, 100.0);
    if (c.fault == Fault::kLate) {
      EXPECT_TRUE(faulty.results) << "a late reply is still a reply";
    }
    // Status requests that fail in a row mean the server has gone: the job
    // reads as failed. A reply without a status is still an answer, so the
    // job keeps showing its last status and the effect polls on (the user
    // may cancel); every other fault ends the job.
    if (status_lost) {
      EXPECT_EQ(faulty.last_state, kJobStateFailed);
    } else if (status_missing) {
      EXPECT_LE(faulty.last_state, kJobStateRunning);
    } else {
      EXPECT_NE(faulty.last_state, kJobStateRunning);
    }
  }
  // The fault gone, a new job on the same manager (reconnected when the
  // connection was cut) completes.
  ScriptHealthyJob(*server_);
  server_->SetDelay(c.method, 0ms);
  if (std::string(c.method) == "CreateJob") server_->SetValue("CreateJob", std::string(server_->kJobGuidText));
  if (std::string(c.method) == "IsPresent") server_->SetValue("IsPresent", true);
  if (std::string(c.method) == "GetAnalysisServerProcessID") server_->SetValue("GetAnalysisServerProcessID", std::uint64_t{4242});
  // The host, which owns the connection, makes it again.
  while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
  pivora::testing::SetScriptedConnection(qel::client::testing::CallBackWith(server_->port()));
  ASSERT_TRUE(manager_->Connect());
  AnalysisHost h(dir_);
  h.manager = manager_.get();
  const JobOutcome next = RunJob(h);
  EXPECT_TRUE(next.results) << "the next job did not complete";
  EXPECT_TRUE(h.TempProjects().empty());
}

std::vector<FaultCase> AllFaults() {
  std::vector<FaultCase> cases;
  for (const char* method : {"IsPresent", "GetAnalysisServerProcessID", "CreateJob", "GetJobStatus", "GetJobResults"})
    for (const Fault fault : {Fault::kNoValue, Fault::kMalformed, Fault::kError, Fault::kLate, Fault::kClosed})
      cases.push_back({method, fault});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryReply, ScriptedServerFaults, ::testing::ValuesIn(AllFaults()),
                         [](const auto& param_info) { return Name(param_info.param); });

}  // namespace
}  // namespace qel::analysis

namespace qel::analysis {
namespace {

// The stand-in server process, killed at each stage of a job.
enum class Stage { kCreated, kRunning, kComplete };

class KilledServer : public ::testing::TestWithParam<Stage> {
 protected:
  void SetUp() override {
    pivora::testing::Reset();
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-killed-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    trk_ = dir_ / "shot.trk";
    ASSERT_TRUE(vistrel::support::WriteGridTrk(trk_, kFrames, kPoints, 3));
    progress_ = dir_ / "progress";
    InstallRpcClientConnector();
  }
  void TearDown() override {
    InstallClientConnector(nullptr);
    pivora::testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A manager of a freshly launched server whose progress the test sets.
  boost::intrusive_ptr<qel::client::Manager> Launch() {
    pivora::testing::SetExtraServerArguments({"--trk", trk_.string(), "--progress-file", progress_.string()});
    boost::intrusive_ptr<qel::client::Manager> manager(new qel::client::Manager());
    EXPECT_TRUE(manager->Connect());
    return manager;
  }
  void Progress(std::int64_t samples) {
    const auto written = dir_ / "progress.new";
    std::ofstream(written) << samples << '\n';
    std::filesystem::rename(written, progress_);
  }
  static void Release(boost::intrusive_ptr<qel::client::Manager>& manager) {
    while (manager->GetConnectionCount() > 0) manager->Disconnect();
    manager.reset();
  }

  // SIGKILL is sent at once but the process ends later, much later when a
  // sanitised server unmaps its shadow memory on a loaded machine; until it
  // has, the link service rightly reports it running and hands out its dead
  // port. The server is this process's child: wait for its exit without
  // reaping it, which stays the link service's job.
  static bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    do {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
      if (info.si_pid == pid) return true;
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < give_up);
    return false;
  }

  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(60), "killed server test"};
  std::filesystem::path dir_, trk_, progress_;
};

TEST_P(KilledServer, TheJobEndsCleanAndANewServerServesTheNext) {
  std::filesystem::remove(progress_);
  auto manager = Launch();
  ASSERT_TRUE(manager);
  const auto pid = static_cast<pid_t>(qel::client::Client(manager).GetServerProcessID());
  ASSERT_GT(pid, 0);
  {
    AnalysisHost h(dir_);
    h.manager = manager.get();
    auto analyzer = AnalyzerServer::Create(&h.in, &h.out, {}, {});
    analyzer->Start(&h.in, &h.out);
    if (GetParam() != Stage::kCreated) {
      Progress(GetParam() == Stage::kRunning ? 2 : kFrames);
      for (int i = 0; i < 2000; ++i) {
        const std::int32_t state = analyzer->GetJobStatus(&h.in, &h.out, false).jobState;
        if (GetParam() == Stage::kRunning ? state == kJobStateRunning : state == 4) break;
        std::this_thread::sleep_for(1ms);
      }
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Polls never block once the server is gone, and the job fails once its
    // status requests have failed a few times in a row. The server may take
    // long to end on a loaded machine, so the polls go on until then.
    double longest_ms = 0.0;
    std::int32_t state = -1;
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (state <= kJobStateRunning && std::chrono::steady_clock::now() < give_up) {
      const auto before = std::chrono::steady_clock::now();
      try {
        state = analyzer->GetJobStatus(&h.in, &h.out, true).jobState;
      } catch (...) {
        break;
      }
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - before).count());
      std::this_thread::sleep_for(2ms);
    }
    // A poll that waited on the dead server would take seconds; the bound
    // leaves room for a loaded machine over the many polls until it ends.
    EXPECT_LT(longest_ms, 1000.0);
    if (GetParam() != Stage::kComplete) {
      EXPECT_EQ(state, kJobStateFailed);
      EXPECT_EQ(analyzer->GetJobFailureZString(&h.in, &h.out), kCouldNotAcquireServer);
    } else {
      try {
        EXPECT_FALSE(analyzer->GetJobResults(&h.in, &h.out) && state != 4) << "results from a dead server";
      } catch (...) {
      }
    }
    try {
      analyzer->End(&h.in, &h.out);
    } catch (...) {
    }
    EXPECT_TRUE(h.TempProjects().empty()) << "a temporary project was left behind";
  }
  Release(manager);
  ASSERT_TRUE(WaitUntilEnded(pid, 10s)) << "the killed server did not end";

  // The host launches the server again; the next job runs to its results.
  Progress(kFrames);
  auto fresh = Launch();
  {
    AnalysisHost h(dir_);
    h.manager = fresh.get();
    const JobOutcome next = RunJob(h, 5s);
    EXPECT_TRUE(next.results);
    EXPECT_TRUE(h.TempProjects().empty());
  }
  Release(fresh);
}

std::string StageName(const ::testing::TestParamInfo<Stage>& info) {
  static const char* const kNames[] = {"AfterCreateJob", "WhileRunning", "WhenComplete"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AtEachStage, KilledServer,
                         ::testing::Values(Stage::kCreated, Stage::kRunning, Stage::kComplete), StageName);

}  // namespace
}  // namespace qel::analysis
