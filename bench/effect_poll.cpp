// Costs of the tracker's idle command and of a cached banner image.
// Targets: an idle poll under 2 us (beside it its tracker's share,
// `plugin_ns`, and the stand-in host's call log and bookkeeping,
// `stand_in_ns`); with a job whose server never answers,
// a median under 50 us and no poll over 10 ms; with a collected solve whose
// settings are checked at every poll against 200 deleted points, a median
// under 20 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "qel/analysis/src/AnalysisClient.h"
#include "qel/analysis/src/Analyzer.h"
#include "teskcore/testing/FakeClock.h"
#include "teskcore/testing/StandInWork.h"

#include <boost/make_shared.hpp>

#include "bench/tracker_instance.h"
#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/analysis/src/DeletedPointsKinds.h"

namespace {

using vistrel::VistrelEffect;

// The tracker on a `width` x `height` layer at 25 fps.
struct Instance : vistrel::bench::TrackerInstance {
  Instance(int32_t width, int32_t height)
      : TrackerInstance(width, height, 25, 1, u"Vistrel") {}
};

constexpr int kPolls = 10000;

// The time of each of kPolls idle polls, in microseconds, from the last
// benchmark iteration. The stand-in host logs every call; its growth is not
// the effect's, so the log is cleared before each poll, untimed.
std::vector<double> TimeIdlePolls(benchmark::State& state, Instance& instance) {
  std::vector<double> micros(kPolls);
  for (auto _ : state) {
    for (int i = 0; i < kPolls; ++i) {
      instance.host.Log().Clear();
      const auto begin = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(instance.Run(27));
      micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
    }
  }
  return micros;
}

// Idle polls back to back, untimed inside; then as many again with the
// stand-in host's time taken, for its share of each and the rest, the
// tracker's (the stand-in's clock reads count in its share).
void TimeIdlePollShares(benchmark::State& state, Instance& instance) {
  for (auto _ : state) benchmark::DoNotOptimize(instance.Run(27));
  const auto polls = state.iterations();
  teskcore::testing::TimeStandInWork(true);
  const auto stand_in_before = teskcore::testing::StandInWorkTime();
  const auto begin = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < polls; ++i) benchmark::DoNotOptimize(instance.Run(27));
  const auto loop = std::chrono::steady_clock::now() - begin;
  const auto stand_in = teskcore::testing::StandInWorkTime() - stand_in_before;
  teskcore::testing::TimeStandInWork(false);
  const auto per_poll = [&](std::chrono::nanoseconds span) {
    return static_cast<double>(span.count()) / static_cast<double>(polls);
  };
  state.counters["stand_in_ns"] = per_poll(stand_in);
  state.counters["plugin_ns"] = per_poll(std::chrono::duration_cast<std::chrono::nanoseconds>(loop) - stand_in);
}

void BM_IdlePollWithoutState(benchmark::State& state) {
  Instance instance(1, 1);  // sequence data without a state
  TimeIdlePollShares(state, instance);
}
BENCHMARK(BM_IdlePollWithoutState);

void BM_IdlePollIdleState(benchmark::State& state) {
  Instance instance(640, 360);
  instance.Run(27);  // the layer has no footage: the state goes idle
  TimeIdlePollShares(state, instance);
}
BENCHMARK(BM_IdlePollIdleState);

void BM_BannerImageHit(benchmark::State& state) {
  Instance instance(640, 360);
  VistrelEffect effect(24, &instance.in, &instance.out, instance.params.data(), nullptr, nullptr);
  effect.GetBannerImage(4, u"Analyzing in background (step 1 of 2)");
  for (auto _ : state) benchmark::DoNotOptimize(effect.GetBannerImage(4, u"Analyzing in background (step 1 of 2)"));
}
BENCHMARK(BM_BannerImageHit);

// A collected solve: every poll checks the solve settings, the deleted
// points' identifier (200 keys) among them, and finds nothing to do.
void BM_IdlePollSolvedState(benchmark::State& state) {
  Instance instance(640, 360);
  instance.Run(27);  // the layer has no footage: the analysis goes idle
  LF_ParamDef& points = instance.effect->params[20].def;
  qel::analysis::effect::AnalysisEffect::NewDeletedTrackPointsHandle(&instance.in, &instance.out, nullptr,
                                                                     &points.u.arbitrary.value);
  auto* value = *static_cast<qel::analysis::effect::DeletedTrackPoints**>(
      instance.in.utils->lock_handle(points.u.arbitrary.value));
  for (std::int32_t i = 0; i < 200; ++i) value->AddUserDeleted({i % 50, static_cast<std::uint32_t>(i)});
  const teskcore::utility::Guid identifier = value->GetIdentifier();
  instance.in.utils->unlock_handle(points.u.arbitrary.value);

  vistrel::VistrelState* tracker = instance.State();
  qel::analysis::AllFeatures table;
  table.NumFeatures = 200;
  table.NumFrames = 50;
  table.features = boost::make_shared<qel::analysis::FeatureTable>(std::size_t{200} * 50);
  tracker->SetFeatures(table);
  tracker->SetSolveStatus(2);
  auto cameras = boost::make_shared<vistrel::CameraTransformMap>();
  for (std::uint64_t f = 0; f < 50; ++f) (*cameras)[f].focalLength = 900.0;
  tracker->SetCameras(cameras);
  tracker->SetScenePoints(boost::make_shared<vistrel::ScenePointVector>(10));
  tracker->SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsEveryKind, identifier);
  tracker->SetSolvePending(false);

  std::vector<double> micros = TimeIdlePolls(state, instance);
  if (tracker->IsSolvePending() || tracker->GetSolver()) state.SkipWithError("the settings check started a solve");
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[kPolls / 2];
  state.counters["max_us"] = micros.back();

  LF_ArbitraryDataExtra dispose{};
  dispose.which_function = 1;
  dispose.id = 305;
  dispose.u.dispose_func_params.arb = points.u.arbitrary.value;
  qel::analysis::effect::AnalysisEffect::HandleDeletedTrackPointsCallback(&instance.in, &instance.out, &dispose);
  points.u.arbitrary.value = nullptr;
}
BENCHMARK(BM_IdlePollSolvedState)->Iterations(1);

// A server that takes every request but never answers a status request: a
// blocking read waits until the server goes away, a non-blocking one finds
// no answer and reports the job still waiting.
class SilentServer {
 public:
  qel::client::JobStatus AwaitStatus(bool non_blocking) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++reads_;
    if (!non_blocking) {
      ++blocking_reads_;
      closed_.wait(lock, [this] { return closing_; });
    }
    qel::client::JobStatus status;
    status.jobState = qel::analysis::kJobStateWaiting;
    return status;
  }
  void Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    closed_.notify_all();
  }
  int Reads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  int BlockingReads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return blocking_reads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable closed_;
  bool closing_ = false;
  int reads_ = 0;
  int blocking_reads_ = 0;
};

class SilentClient final : public qel::analysis::AnalysisClient {
 public:
  explicit SilentClient(std::shared_ptr<SilentServer> server) : server_(std::move(server)) {}
  bool IsPresent() const override { return true; }
  teskcore::utility::Guid CreateJob(const qel::analysis::JobInputParameters&,
                                    const solvix::tracking::lk_selector_parameters_t&,
                                    const qel::analysis::TrackerParameters&) override {
    teskcore::utility::Guid job;
    job.Data1 = 0x5151;
    return job;
  }
  bool IsJobValid(const teskcore::utility::Guid&) override { return true; }
  qel::client::JobStatus GetJobStatus(const teskcore::utility::Guid&, bool non_blocking) override {
    return server_->AwaitStatus(non_blocking);
  }
  void CancelJob(const teskcore::utility::Guid&) override {}
  boost::shared_ptr<qel::analysis::AllFeatures> GetJobResults(const teskcore::utility::Guid&) override { return {}; }
  std::string GetJobFailureZString(const teskcore::utility::Guid&) override { return {}; }

 private:
  std::shared_ptr<SilentServer> server_;
};

class SilentConnector final : public qel::analysis::ClientConnector {
 public:
  explicit SilentConnector(std::shared_ptr<SilentServer> server) : server_(std::move(server)) {}
  std::unique_ptr<qel::analysis::AnalysisClient> MakeClient(qel::analysis::ManagerObject&) override {
    return std::make_unique<SilentClient>(server_);
  }
  bool HasRPCConnection(qel::analysis::ManagerObject&) override { return true; }

 private:
  std::shared_ptr<SilentServer> server_;
};

class CountedManager final : public teskcore::utility::RefCountedObject {};

// 10,000 idle polls of a started job whose status the server never answers.
// Reports the median and the slowest poll, and how many took over 10 ms.
void BM_IdlePollSilentServer(benchmark::State& state) {
  using namespace std::chrono_literals;
  auto server = std::make_shared<SilentServer>();
  auto* manager = new CountedManager();
  manager->AddRef();
  {
    teskcore::testing::FakeClock clock;
    Instance instance(640, 360);
    // After the global set-up, which installs the RPC client's connector.
    qel::analysis::InstallClientConnector(std::make_shared<SilentConnector>(server));
    instance.host.connection_manager_factory = [manager](bool) -> teskcore::utility::RefCountedInterface* {
      return manager;
    };
    instance.host.temp_directory = "/tmp";
    lumora::host::FootageItem item;
    item.name = u"clip";
    instance.host.Comp().FindLayer(instance.effect->layer_id)->item_id = instance.host.Comp().AddItem(item).id;
    instance.host.GetSettings().identity = {7};
    instance.Run(27);  // creates the job
    clock.Advance(260ms);
    instance.Run(27);  // starts it

    const std::vector<double> micros = TimeIdlePolls(state, instance);
    state.counters["slowest_poll"] = static_cast<double>(std::max_element(micros.begin(), micros.end()) - micros.begin());
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_us"] = sorted[kPolls / 2];
    state.counters["max_us"] = sorted.back();
    state.counters["p99_us"] = sorted[kPolls * 99 / 100];
    state.counters["over_10ms"] =
        static_cast<double>(std::count_if(sorted.begin(), sorted.end(), [](double us) { return us > 10000.0; }));
    state.counters["status_reads"] = server->Reads();
    state.counters["blocking_reads"] = server->BlockingReads();
    server->Close();
  }
  qel::analysis::InstallClientConnector(nullptr);
  manager->Release();
}
BENCHMARK(BM_IdlePollSilentServer)->Iterations(1);

}  // namespace
