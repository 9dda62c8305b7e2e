// Targets: a blocking status round trip under 200 us (median); fetching the
// results of a 600,000-cell job (about 12.8 MB of text) under 150 ms
// (median of at least 10 fetches).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/benchmark_summary.h"
#include "pivora/PivoraTesting.h"
#include "qel/client/Client.h"
#include "qel/client/Manager.h"
#include "tests/support/synthetic_trk.h"

namespace {

constexpr std::int32_t kTracks = 2000;
constexpr std::int32_t kFrames = 300;

struct Connection {
  std::filesystem::path trk;
  boost::intrusive_ptr<qel::client::Manager> manager;
  std::unique_ptr<qel::client::Client> client;
  teskcore::utility::Guid job;
};

// The benchmark functions receive only the benchmark state, so they reach the connection here. It
// points at a local of main and is null until the job has been set up.
Connection* g_connection = nullptr;

qel::analysis::JobInputParameters Input() {
  qel::analysis::JobInputParameters input;
  input.FieldType = 0;
  // An exact fraction, so the duration is exactly 300 steps: 300 * 1001 / 30000 = 10.01.
  input.StepTime = boost::rational<std::int64_t>(1001, 30000);
  input.Duration = input.StepTime * kFrames;
  return input;
}

void BM_StatusRoundTrip(benchmark::State& state) {
  qel::client::Client& client = *g_connection->client;
  for (auto _ : state) benchmark::DoNotOptimize(client.GetJobStatus(g_connection->job, false));
  state.counters["round_trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
// Wall time is measured because the calling thread spends much of a round trip waiting, which CPU
// time would miss.
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ResultFetch(benchmark::State& state) {
  qel::client::Client& client = *g_connection->client;
  std::size_t cells = 0;
  for (auto _ : state) {
    const auto results = client.GetJobResults(g_connection->job);
    // Missing results or features count as 0 cells and so fail the check after the loop, which
    // expects 2000 * 300 = 600,000.
    cells = results && results->features ? results->features->size() : 0;
  }
  if (cells != std::size_t{kTracks} * kFrames) state.SkipWithError("the results did not arrive whole");
  state.counters["cells"] = static_cast<double>(cells);
}
// One fetch per repetition makes the reported median that of 12 single fetches, not of averages.
BENCHMARK(BM_ResultFetch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(12)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Connection connection;
  connection.trk = std::filesystem::temp_directory_path() / "vistrel-rpc-roundtrip.trk";
  if (!vistrel::support::WriteGridTrk(connection.trk, kFrames, kTracks, 11)) {
    std::fprintf(stderr, "rpc_roundtrip: cannot write %s\n", connection.trk.c_str());
    return 1;
  }
  // Set before Connect, and after the track file has been written, so that the server can be
  // started with it.
  pivora::testing::SetExtraServerArguments({"--trk", connection.trk.string()});
  connection.manager = new qel::client::Manager();
  if (!connection.manager->Connect()) {
    std::fprintf(stderr, "rpc_roundtrip: no analysis server beside the benchmark\n");
    return 1;
  }
  connection.client = std::make_unique<qel::client::Client>(connection.manager);
  connection.job = connection.client->CreateJob(Input(), {}, {});
  // Leaves at job state 4 or after ten status calls, all before the timed runs.
  for (int i = 0; i < 10 && connection.client->GetJobStatus(connection.job, false).jobState != 4; ++i) {
  }
  g_connection = &connection;
  const std::string summary = vistrel::bench::run_specified_benchmarks();
  benchmark::Shutdown();
  // The client goes before the manager it was built on, and the servers stop before their track
  // file is removed. The summary is printed last, after the teardown.
  connection.client.reset();
  connection.manager->Disconnect();
  connection.manager.reset();
  pivora::testing::StopServers();
  std::filesystem::remove(connection.trk);
  std::printf("%s\n", summary.c_str());
  return 0;
}
