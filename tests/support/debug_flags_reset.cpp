/*
 * Clears the effect framework's cached switch by storing 0 in its atomic flag.
 */
#include "tests/support/debug_flags_reset.h"

#include "qel/effect/DebugFlags.h"

namespace vistrel::support {

void ResetShowExperimentalEffectParametersCache() {
  qel::effect::detail::show_experimental_effect_parameters.store(0, std::memory_order_release);
}

}  // namespace vistrel::support
