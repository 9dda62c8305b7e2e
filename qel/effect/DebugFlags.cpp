#include "qel/effect/DebugFlags.h"

#include "teskcore/debug/DebugDatabase.h"

namespace qel::effect {
namespace {

enum : std::uint8_t { kUnknown, kFalse, kTrue };

}  // namespace

namespace detail {
// First calls may race (parameter set-up and the plug-in's start-up):
// whichever read lands first is kept, so every caller sees one answer.
std::atomic<std::uint8_t> show_experimental_effect_parameters{kUnknown};
}  // namespace detail

bool GetShowExperimentalEffectParameters() {
  std::atomic<std::uint8_t>& cache = detail::show_experimental_effect_parameters;
  std::uint8_t cached = cache.load(std::memory_order_acquire);
  if (cached == kUnknown) {
    const bool on = teskcore::debug::DebugDatabase::Instance().GetEntry(
                        "ShowExperimentalEffectParameters", "false") == "true";
    std::uint8_t expected = kUnknown;
    const std::uint8_t read = on ? kTrue : kFalse;
    cached = cache.compare_exchange_strong(expected, read, std::memory_order_acq_rel) ? read : expected;
  }
  return cached == kTrue;
}

}  // namespace qel::effect
