#include "qel/effect/DebugFlags.h"

#include <atomic>
#include <cstdint>

#include "teskcore/debug/DebugDatabase.h"

namespace qel::effect {
namespace {

enum : std::uint8_t { kUnknown, kFalse, kTrue };

// First calls may race (parameter set-up and a solve's log): whichever read
// lands first is kept, so every caller sees one answer.
std::atomic<std::uint8_t> show_experimental{kUnknown};

}  // namespace

bool GetShowExperimentalEffectParameters() {
  std::uint8_t cached = show_experimental.load(std::memory_order_acquire);
  if (cached == kUnknown) {
    const bool on = teskcore::debug::DebugDatabase::Instance().GetEntry(
                        "ShowExperimentalEffectParameters", "false") == "true";
    std::uint8_t expected = kUnknown;
    const std::uint8_t read = on ? kTrue : kFalse;
    cached = show_experimental.compare_exchange_strong(expected, read, std::memory_order_acq_rel)
                 ? read
                 : expected;
  }
  return cached == kTrue;
}

namespace testing {
void ResetShowExperimentalEffectParametersCache() {
  show_experimental.store(kUnknown, std::memory_order_release);
}
}  // namespace testing

}  // namespace qel::effect
