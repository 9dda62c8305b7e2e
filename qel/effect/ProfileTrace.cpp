/*
 * Builds one trace line from the effect's name, the layer's name and the given text, and hands it
 * to a replaceable table of trace functions. The enabled answer is cached beside the settings'
 * change count, so the category is looked up again when that count moves. The cache is one per
 * module, shared by all callers.
 */
#include "qel/effect/ProfileTrace.h"

#include <atomic>
#include <string>

#include "qel/effect/EffectNames.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::effect {
namespace {

const testing::ProfileTraceBackend kCoreBackend{
    &teskcore::debug::TraceChangeCount,
    &teskcore::debug::TraceEnabled,
    &teskcore::debug::Trace,
    &teskcore::debug::GetCurrentThreadID,
};

std::atomic<const testing::ProfileTraceBackend*> backend{&kCoreBackend};
// Starts at -1 so that the first call, seeing a different count, asks the backend.
std::atomic<std::int32_t> seen_change_count{-1};
std::atomic<bool> category_enabled{false};

}  // namespace

void WriteProfileData(LF_InData* in_data, LF_OutData* out_data, std::string_view text) {
  using teskcore::utility::UTF16to8;
  const testing::ProfileTraceBackend& trace = *backend.load();
  // Both names are read before the enabled check, so a refused suite throws even while tracing is
  // off.
  const std::string category = UTF16to8(GetEffectNameV3(in_data, out_data)) + " Profile Data";
  const std::string layer = UTF16to8(GetEffectLayerName(in_data, out_data));

  bool enabled = category_enabled.load();
  const std::int32_t count = trace.change_count();
  if (count != seen_change_count.load()) {
    enabled = trace.enabled(category, kProfileTraceLevel, true);
    category_enabled.store(enabled);
    seen_change_count.store(count);
  }
  if (!enabled) return;

  std::string line;
  // The 32 covers the fixed parts: at most 13 characters for the thread id, 3 around the category,
  // 4 for the level and 5 around the layer name, 25 in all.
  line.reserve(category.size() + text.size() + layer.size() + 32);
  line.append("<").append(std::to_string(trace.thread_id())).append("> ");
  line.append("<").append(category).append("> ");
  line.append("<").append(std::to_string(kProfileTraceLevel)).append("> ");
  line.append(text).append(" (").append(layer).append(")\r\n");
  trace.trace(line);
}

namespace testing {

void SetProfileTraceBackend(const ProfileTraceBackend* replacement) {
  backend.store(replacement != nullptr ? replacement : &kCoreBackend);
  // Without this reset, a new backend reporting the same count would inherit the old one's answer.
  seen_change_count.store(-1);
  category_enabled.store(false);
}

}  // namespace testing
}  // namespace qel::effect
