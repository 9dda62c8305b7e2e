// One rendered frame of the tracker through the simulated host: smart
// pre-render then smart render, at 8, 16 and 32 bits, of a 1920 x 1080 shot
// drawing its solved points ("points3d") or its surfels ("surfels"), and the
// host's own 1080p copy, fill, premultiply and transfer ("host_ops").
// Footage, solve and banner are ready before timing; the raster drawing
// back end draws.
// Targets: the plug-in's share of a frame (frame time less the stand-ins'
// time) at most 4 ms for points3d and 5 ms for surfels at every depth.
// Each frame's host calls are checked: points3d makes one scratch world (and
// a conversion world when deep), surfels check each source frame out once,
// ascending, at most two at a time (exactly 31: 30 source frames and the
// rendered one), and make, fill, mask and transfer one sprite per surfel
// (exactly 2,000).
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchmark_summary.h"
#include "lumora/host/Images.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "qel/analysis/src/TrackTableView.h"
#include "teskcore/testing/StandInWork.h"
#include "tests/support/render_scene.h"

namespace {

using vistrel::support::RenderRun;
using vistrel::support::RenderScene;
using Clock = std::chrono::steady_clock;

constexpr int kRow = 25;

// Figures of the last line: per-frame samples, medians taken at the end.
std::map<std::string, std::vector<double>> g_samples;
std::map<std::string, double> g_counts;

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Ms(std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); }

constexpr std::size_t kSprites = 2000;
// Sprites come from rows 4-34 but the rendered one.
constexpr int kFirstSourceRow = 4;
constexpr int kSourceRows = 30;

// About 2,000 points seen at the rendered row, or enough solved points in
// front of it for 2,000 surfels.
vistrel::support::SceneRecipe BenchScene(bool surfels) {
  vistrel::support::SceneRecipe recipe = vistrel::support::SolvedShotScene();
  recipe.frames = 50;
  recipe.points = surfels ? 2400 : 2600;
  recipe.slots = recipe.points;
  recipe.reuse_slots = false;
  recipe.min_track_length = 20;
  recipe.max_track_length = 50;
  return recipe;
}

// The visible surfels of the rendered frame, by source frame.
std::map<std::int32_t, std::size_t> SurfelsByFrame(RenderScene& scene) {
  const auto records = scene.Effect(LF_Command_SMART_PRE_RENDER);
  vistrel::SurfelRenderer<LF_Pixel8> renderer;
  renderer.BuildSurfels(*records->effect);
  std::map<std::int32_t, std::size_t> frames;
  for (const auto& surfel : renderer.Surfels()) ++frames[surfel->SourceFrame()];
  return frames;
}

// Exactly kSprites surfels from kSourceRows frames, the rendered frame not
// among them: each point's sprite row (the middle of its track) moved to the
// row of 4-34 but the rendered one nearest a target that takes each row in
// turn, where its track has a cell,
// points without one dropped, then the points cut to the first that give
// kSprites surfels. False when the scene cannot give them.
bool ShapeSurfelScene(RenderScene& scene) {
  vistrel::VistrelState& state = scene.Shot().State();
  const qel::analysis::TrackTableView grid(state.GetFeatures());
  auto points = boost::make_shared<vistrel::ScenePointVector>();
  std::int32_t turn = 0;
  for (vistrel::ScenePoint p : *state.GetScenePoints()) {
    const auto column = static_cast<std::int64_t>(p.trackColumn);
    constexpr int kLastSourceRow = kFirstSourceRow + kSourceRows;
    const std::int32_t middle = kFirstSourceRow + turn++ % (kSourceRows + 1);
    for (int step = 0; step <= 2 * kSourceRows; ++step) {
      const std::int32_t row = middle + ((step & 1) ? -(step + 1) / 2 : step / 2);
      if (row < kFirstSourceRow || row > kLastSourceRow || row == kRow || !grid.Has(row, column) ||
          grid.At(row, column).status < 0)
        continue;
      p.firstFrame = row;
      p.endFrame = row + 1;
      points->push_back(p);
      break;
    }
  }
  const auto count = [&](std::size_t n) {
    auto prefix = boost::make_shared<vistrel::ScenePointVector>(points->begin(), points->begin() + n);
    state.SetScenePoints(prefix);
    std::size_t total = 0;
    for (const auto& [frame, k] : SurfelsByFrame(scene)) total += k;
    return total;
  };
  std::size_t lo = 0, hi = points->size();
  if (count(hi) < kSprites) return false;
  while (lo < hi) {  // the fewest points giving kSprites surfels
    const std::size_t mid = (lo + hi) / 2;
    if (count(mid) < kSprites) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (count(lo) != kSprites) return false;
  const auto frames = SurfelsByFrame(scene);
  return frames.size() == static_cast<std::size_t>(kSourceRows) && !frames.count(kRow + scene.Shot().State().GetFirstAnalyzedFrame());
}

// The solved scene of a workload, kept across its depths; one at a time, as
// the host's smart-render callbacks serve one host.
RenderScene& Scene(bool surfels) {
  static std::unique_ptr<RenderScene> scene;
  static bool scene_has_surfels = false;
  if (scene && scene_has_surfels != surfels) scene.reset();
  scene_has_surfels = surfels;
  if (!scene) {
    scene = std::make_unique<RenderScene>(RenderScene::Options{.experimental = surfels, .strict = false});
    // Every source frame stays painted, also at float (33 MB a frame).
    scene->host.GetSettings().footage_cache_bytes = std::size_t{3} << 30;
    scene->Solve(BenchScene(surfels));
    scene->Shot().GoToRow(kRow);
    if (surfels) {
      scene->SetParam(vistrel::kRenderAsSurfelsParam, 1);
      scene->SetParam(vistrel::kSurfelRadiusParam, 10);
      if (!ShapeSurfelScene(*scene)) std::fprintf(stderr, "the surfel scene misses its counts\n");
    } else {
      scene->SetParam(vistrel::kRenderTrackPointsParam, 1);
      scene->SetParam(vistrel::kShowTrackPointsParam, vistrel::kShow3DSolved);
    }
  }
  return *scene;
}

const char* DepthName(int bits) { return bits == 8 ? "8" : bits == 16 ? "16" : "32"; }

// The pixel check-outs of a frame: each id once, ascending, but for the
// rendered frame `current`, which no sprite comes from, last; and how many
// were out at once at most. Empty when the order holds.
std::string CheckoutOrder(const RenderRun& run, long current, int* count, int* max_held) {
  std::set<std::string> out;
  std::vector<long> ids;
  *count = 0;
  *max_held = 0;
  for (const std::string& call : run.calls) {
    if (call.rfind("checkout_layer_pixels ", 0) == 0) {
      const long id = std::stol(call.substr(22));
      if (!ids.empty() && ((id <= ids.back() && id != current) || ids.back() == current))
        return "an id out of order";
      ids.push_back(id);
      out.insert(call.substr(22));
      ++*count;
      *max_held = std::max(*max_held, static_cast<int>(out.size()));
    } else if (call.rfind("checkin_layer_pixels ", 0) == 0) {
      out.erase(call.substr(21));
    }
  }
  if (std::set<long>(ids.begin(), ids.end()).size() != ids.size()) return "an id checked out twice";
  return {};
}

// What a frame asked of the host, against what the workload must ask.
std::string CheckFrame(RenderScene& scene, const RenderRun& run, bool surfels, int bits) {
  if (!run.Ok()) return "the render failed: " + std::to_string(run.result.error);
  const std::size_t worlds = run.result.new_worlds.size();
  if (!surfels) {
    const std::size_t expected = bits == 8 ? 1 : 2;
    if (worlds != expected || run.Count("callback copy") != expected || run.Count("callback transfer") != 1)
      return "points3d made " + std::to_string(worlds) + " worlds";
    return {};
  }
  int count = 0, held = 0;
  const long current = kRow + scene.Shot().State().GetFirstAnalyzedFrame();
  if (std::string why = CheckoutOrder(run, current, &count, &held); !why.empty()) return why;
  if (held > 2) return "more than two source frames out";
  if (static_cast<std::size_t>(count) != run.first.requests.size()) return "check-outs differ from the requests";
  if (count != kSourceRows + 1 || worlds != kSprites)
    return std::to_string(count) + " check-outs and " + std::to_string(worlds) + " sprites";
  if (run.Count("callback fill") != worlds + 1 || run.Count("callback copy") != worlds ||
      run.Count("callback transfer") != worlds)
    return "a sprite without its fill, copy or transfer";
  g_counts["checkouts"] = count;
  g_counts["max_held"] = held;
  g_counts["sprites"] = static_cast<double>(worlds);
  return {};
}

void BM_Frame(benchmark::State& state, bool surfels, int bits) {
  RenderScene& scene = Scene(surfels);
  const RenderRun warm = scene.Render(true, bits);  // footage painted, caches warm
  if (const std::string why = CheckFrame(scene, warm, surfels, bits); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string key = std::string(surfels ? "surfels_" : "points3d_") + DepthName(bits);
  std::vector<double>& frame_ms = g_samples[key + "_frame_ms"];
  std::vector<double>& plugin_ms = g_samples[key + "_plugin_ms"];
  for (auto _ : state) {
    scene.host.Log().Clear();  // the call log of the last frame, unread
    lumora::driver::CommandResult pre_render;
    const auto stand_in_before = teskcore::testing::StandInWorkTime();
    const auto start = Clock::now();
    const lumora::driver::CommandResult render = scene.driver->SmartRender(scene.Instance(), bits, &pre_render);
    const auto frame = Clock::now() - start;
    const auto stand_in = teskcore::testing::StandInWorkTime() - stand_in_before;
    if (!pre_render.Ok() || !render.Ok()) {
      state.SkipWithError("a frame failed");
      break;
    }
    frame_ms.push_back(Ms(frame));
    plugin_ms.push_back(Ms(frame) - Ms(stand_in));
  }
  state.counters["frame_ms"] = Median(frame_ms);
  state.counters["plugin_ms"] = Median(plugin_ms);
  state.counters["visible_points"] = static_cast<double>(scene.Shot().PointsSeenIn(kRow).size());
}

// The host's own work on 1080p worlds, with a scratch of 2,000 markers.
void BM_HostOp(benchmark::State& state, const char* op, int bits) {
  lumora::host::Host host;
  const LF_UtilityCallbacks* utils = host.Utils();
  const lumora::host::images::Depth depth = bits == 8    ? lumora::host::images::Depth::k8
                                            : bits == 16 ? lumora::host::images::Depth::k16
                                                         : lumora::host::images::Depth::kFloat;
  LF_World* a = host.NewLentWorld(1920, 1080, depth);
  LF_World* b = host.NewLentWorld(1920, 1080, depth);
  // Markers: small translucent squares over an otherwise clear scratch.
  for (int i = 0; i < 2000; ++i) {
    const int x = (i * 97) % 1900, y = (i * 61) % 1060;
    for (int dy = 0; dy < 12; ++dy)
      for (int dx = 0; dx < 12; ++dx) lumora::host::images::Write(*a, x + dx, y + dy, {0.8f, 0.2f, 0.9f, 0.4f});
  }
  const std::string name = std::string(op);
  std::vector<double>& ms = g_samples["host_" + name + "_" + DepthName(bits) + "_ms"];
  const LF_Rect whole{0, 0, 1920, 1080};
  for (auto _ : state) {
    const auto start = Clock::now();
    LF_Err e = 0;
    if (name == "copy") e = utils->copy(nullptr, a, b, nullptr, nullptr);
    if (name == "fill") e = utils->fill(nullptr, nullptr, nullptr, b);
    if (name == "premultiply") e = utils->premultiply(nullptr, 1, b);
    if (name == "transfer") e = utils->transfer_rect(nullptr, 1, 1, 0, &whole, a, LF_Transfer_IN_FRONT, nullptr, 0, 0, b);
    ms.push_back(Ms(Clock::now() - start));
    if (name == "premultiply") state.PauseTiming(), utils->copy(nullptr, a, b, nullptr, nullptr), state.ResumeTiming();
    if (e != 0) {
      state.SkipWithError("host call failed");
      break;
    }
  }
  state.counters["ms"] = Median(ms);
  host.ReleaseLentWorld(a);
  host.ReleaseLentWorld(b);
}

void Register() {
  for (const bool surfels : {false, true}) {
    for (const int bits : {8, 16, 32}) {
      benchmark::RegisterBenchmark((std::string(surfels ? "surfels/" : "points3d/") + std::to_string(bits)).c_str(),
                                   BM_Frame, surfels, bits)
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const char* op : {"copy", "fill", "premultiply", "transfer"}) {
    for (const int bits : {8, 32}) {
      if (std::string(op) == "premultiply" && bits != 8) continue;
      benchmark::RegisterBenchmark(("host_" + std::string(op) + "/" + std::to_string(bits)).c_str(), BM_HostOp, op,
                                   bits)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  teskcore::testing::TimeStandInWork(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  vistrel::bench::run_specified_benchmarks();
  benchmark::Shutdown();
  std::ostringstream line;
  line << "{";
  const char* sep = "";
  for (const auto& [key, samples] : g_samples) line << sep << "\"" << key << "\":" << Median(samples), sep = ",";
  for (const auto& [key, value] : g_counts) line << sep << "\"" << key << "\":" << value, sep = ",";
  line << "}";
  std::printf("%s\n", line.str().c_str());
  return 0;
}
