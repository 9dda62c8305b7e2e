// Costs of the host's idle command and of a cached banner image.
#include <benchmark/benchmark.h>

#include <vector>

#include "lumora/host/Host.h"
#include "qel/effect/EffectEntry.h"
#include "tests/support/test_analysis_effect.h"

namespace {

using vistrel::testing::TestAnalysisEffect;

// One layer without footage carrying the test analysis effect, its
// parameters added and its sequence data made.
struct Instance {
  explicit Instance(int32_t width, int32_t height) {
    lumora::host::Layer layer;
    layer.name = u"Shot 1";
    layer.width = width;
    layer.height = height;
    effect = &host.AddEffect(host.Comp().AddLayer(layer).id);
    effect->display_name = u"Vistrel";
    in.pica_basicP = host.BasicSuite();
    in.effect_ref = host.RefOf(*effect);
    in.inter = host.Interact();
    in.utils = host.Utils();
    in.width = width;
    in.height = height;
    in.pixel_aspect_ratio = {1, 1};
    in.time_scale = 25;
    in.time_step = 1;
    Run(4);
    Run(5);
    in.sequence_data = out.sequence_data;
  }
  ~Instance() { Run(8); }

  PF_Err Run(uint32_t command) {
    params.clear();
    for (auto& slot : effect->params) params.push_back(&slot.def);
    return qel::effect::DispatchCommand<TestAnalysisEffect>(command, &in, &out, params.data(), nullptr, nullptr);
  }

  lumora::host::Host host;
  lumora::host::EffectInstance* effect = nullptr;
  PF_InData in{};
  PF_OutData out{};
  std::vector<PF_ParamDef*> params;
};

void BM_IdlePollWithoutState(benchmark::State& state) {
  Instance instance(1, 1);  // sequence data without a state
  for (auto _ : state) benchmark::DoNotOptimize(instance.Run(27));
}
BENCHMARK(BM_IdlePollWithoutState);

void BM_IdlePollIdleState(benchmark::State& state) {
  Instance instance(640, 360);
  instance.Run(27);  // the layer has no footage: the state goes idle
  for (auto _ : state) benchmark::DoNotOptimize(instance.Run(27));
}
BENCHMARK(BM_IdlePollIdleState);

void BM_BannerImageHit(benchmark::State& state) {
  Instance instance(640, 360);
  TestAnalysisEffect effect(24, &instance.in, &instance.out, instance.params.data(), nullptr, nullptr);
  effect.GetBannerImage(4, u"Analyzing in background (step 1 of 2)");
  for (auto _ : state) benchmark::DoNotOptimize(effect.GetBannerImage(4, u"Analyzing in background (step 1 of 2)"));
}
BENCHMARK(BM_BannerImageHit);

}  // namespace

BENCHMARK_MAIN();
