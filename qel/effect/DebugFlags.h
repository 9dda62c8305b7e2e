// Debug-database switches the effect reads once per process.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel::effect {

// True exactly when the debug-database entry "ShowExperimentalEffectParameters"
// is the text "true" (case-sensitive; absent reads as "false"). The first call
// reads the database; later calls return the cached answer. Safe from any thread.
bool GetShowExperimentalEffectParameters();

namespace detail {
// The cached answer: 0 until the first call has read the database, then 1
// for false and 2 for true. A test that changes the entry sets it back to 0.
extern std::atomic<std::uint8_t> show_experimental_effect_parameters;
}  // namespace detail

}  // namespace qel::effect
