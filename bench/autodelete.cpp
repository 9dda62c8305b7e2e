// autodelete [--repeats 9] [--literal-repeats 5] [--seed 7]
//
// Automatic deletion across time over a full-size table: 3,000 frames x 2,000
// slots of tracks 10-300 frames long, each slot reused at once, random
// headings at 2-8 pixels a frame over 1920x1080, and 200 points deleted at
// frame 0.
//  - The walk at a starting radius of 200 pixels that never shrinks (decay
//    1.0) and a 30 degree tolerance, against the walk as written, on the same
//    table; the found keys must agree.
//  - The whole delete action through the simulated host: key 2 with the 200
//    points selected and the default settings (225 pixels, 95 %, 30
//    degrees), against one application of the deleted points to the table.
// Medians over the repeats; the last line is one JSON object of the figures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/process_report.h"
#include "host/Driver.h"
#include "host/Footage.h"
#include "host/InterfaceLibraries.h"
#include "qel/analysis/effect/AutoDelete.h"
#include "qel/effect/EffectEntry.h"
#include "tests/support/literal_auto_delete.h"
#include "tests/support/overlay_test_effect.h"
#include "tests/support/track_table_builder.h"

namespace {

namespace fx = qel::analysis::effect;
using clock_type = std::chrono::steady_clock;

constexpr std::int32_t kFrames = 3000;
constexpr std::int32_t kSlots = 2000;
constexpr std::uint32_t kDeleted = 200;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Milliseconds(clock_type::time_point from) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - from).count();
}

qel::analysis::AllFeatures MakeTable(std::mt19937& rng) {
  qel::analysis::AllFeatures table;
  table.NumFeatures = kSlots;
  table.NumFrames = kFrames;
  table.features->assign(static_cast<std::size_t>(kFrames) * kSlots, {0.0f, 0.0f, -1, 0});
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::int32_t s = 0; s < kSlots; ++s) {
    for (std::int32_t f = 0; f < kFrames;) {
      const std::int32_t length = 10 + static_cast<std::int32_t>(rng() % 291);
      const float heading = unit(rng) * 6.2831853f;
      const float speed = 2.0f + unit(rng) * 6.0f;
      const float x = unit(rng) * 1920.0f, y = unit(rng) * 1080.0f;
      for (std::int32_t k = 0; k < length && f + k < kFrames; ++k) {
        auto& cell = (*table.features)[static_cast<std::size_t>(f + k) * kSlots + s];
        cell = {x + speed * std::cos(heading) * k, y + speed * std::sin(heading) * k, k == 0 ? 1 : 0, 0};
      }
      f += length;
    }
  }
  return table;
}

LF_Err Registration(void* host, LF_RegisterCallback callback, void*, void*) {
  return qel::effect::RegisterEffect(host, callback);
}

LF_Err Entry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_LayerWorld* output, void* extra) {
  return qel::effect::DispatchCommand<vistrel::testing::OverlayTestEffect>(static_cast<uint32_t>(command), in, out,
                                                                           params, output, extra);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 9, literal_repeats = 5;
  unsigned seed = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--literal-repeats") == 0) literal_repeats = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  std::mt19937 rng(seed);
  const qel::analysis::AllFeatures table = MakeTable(rng);
  std::vector<std::uint32_t> slots(kSlots);
  for (std::uint32_t s = 0; s < kSlots; ++s) slots[s] = s;
  std::shuffle(slots.begin(), slots.end(), rng);
  slots.resize(kDeleted);
  fx::DeletedTrackPoints deleted;
  for (const std::uint32_t s : slots) deleted.AddUserDeleted({0, s});

  // The walk and its literal form, with the new keys applied alone as the
  // delete action applies them first.
  qel::analysis::AnalysisState state(1920, 1080, 1, 1);
  vistrel::testing::TrackTableBuilder::Install(state, table);
  state.ApplyDeletedTrackPoints(deleted);
  const fx::AutoDeleteSettings settings{200.0f, 1.0f, 30.0f};
  std::vector<double> walk_ms, literal_ms;
  fx::DeletedTrackPoints found, literal;
  for (int r = 0; r < repeats; ++r) {
    found = {};
    const auto start = clock_type::now();
    fx::AutoDeleteAcrossTime(state, settings, 0, deleted, found);
    walk_ms.push_back(Milliseconds(start));
  }
  for (int r = 0; r < literal_repeats; ++r) {
    literal = {};
    const auto start = clock_type::now();
    vistrel::testing::LiteralAutoDelete(state, settings, 0, deleted, literal);
    literal_ms.push_back(Milliseconds(start));
  }
  const bool same = found.GetAutoDeleted() == literal.GetAutoDeleted();

  // The delete action through the host.
  lumora::host::Host host;
  lumora::driver::InterfaceLibraries libraries(host);
  std::string error;
  const auto module = lumora::driver::Module::FromPointers(&Registration, &Entry, &error);
  if (!module) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  lumora::driver::Driver driver(host, *module);
  libraries.Attach(driver);
  lumora::driver::Instance& instance = driver.Apply(lumora::driver::AddFootageLayer(host, 1920, 1080, kFrames, 25));
  driver.NewContext(instance);
  LF_InData in{};
  in.utils = host.Utils();
  qel::analysis::AnalysisState* effect_state = vistrel::testing::StateOfHandle(&in, instance.sequence_data);
  vistrel::testing::TrackTableBuilder::Install(*effect_state, table);
  driver.SetFrame(instance, 0);
  const LF_Handle value_handle = instance.effect->params.at(20).def.u.arbitrary.value;
  auto* value = *static_cast<fx::DeletedTrackPoints**>(host.Utils()->lock_handle(value_handle));
  host.Utils()->unlock_handle(value_handle);
  auto* context = static_cast<fx::AnalysisUIContext*>(instance.panel.record.plugin_data);

  std::vector<double> action_ms, apply_ms;
  std::size_t action_found = 0;
  const std::set<std::uint32_t> chosen(slots.begin(), slots.end());
  for (int r = 0; r < repeats; ++r) {
    // Nothing deleted, the snapshot current and the 200 points selected.
    *value = fx::DeletedTrackPoints{};
    effect_state->ApplyDeletedTrackPoints(*value);
    driver.AdjustCursor(instance, -100, -100);
    fx::ScreenPointVector selection;
    for (const fx::ScreenPoint& p : *context->uiData->screenPoints) {
      if (chosen.count(fx::LowId(p)) != 0) selection.push_back(p);
    }
    fx::AnalysisUIContext::SetPoints(selection, context->selectedPoints);
    const auto start = clock_type::now();
    const lumora::driver::CommandResult result = driver.Key(instance, 2);
    action_ms.push_back(Milliseconds(start));
    if (!result.Ok() || value->GetUserDeleted().size() != kDeleted) {
      std::fprintf(stderr, "the delete action failed: %d\n", result.error);
      return 1;
    }
    action_found = value->GetAutoDeleted().size();
    const fx::DeletedTrackPoints applied = *value;
    const auto apply_start = clock_type::now();
    effect_state->ApplyDeletedTrackPoints(applied);
    apply_ms.push_back(Milliseconds(apply_start));
  }
  driver.CloseContext(instance);
  driver.Remove(instance);

  const double walk = Median(walk_ms), lit = Median(literal_ms), action = Median(action_ms), apply = Median(apply_ms);
  std::printf("walk %.3f ms, literal %.3f ms (%.1fx), %zu found, %s; delete action %.3f ms (%zu found), "
              "one application %.3f ms\n",
              walk, lit, lit / walk, found.GetAutoDeleted().size(), same ? "same keys" : "KEYS DIFFER", action,
              action_found, apply);
  std::printf("{\"frames\":%d,\"slots\":%d,\"deleted\":%u,\"walk_ms\":%.4f,\"literal_ms\":%.4f,\"found\":%zu,"
              "\"same_found\":%s,\"action_ms\":%.4f,\"apply_ms\":%.4f,%s}\n",
              kFrames, kSlots, kDeleted, walk, lit, found.GetAutoDeleted().size(), same ? "true" : "false", action,
              apply, vistrel::bench::blas_json_fields().c_str());
  return same ? 0 : 1;
}
