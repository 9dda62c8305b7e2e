// Test hook: forgets the effect framework's cached debug switches.
#pragma once

namespace vistrel::support {

// The next GetShowExperimentalEffectParameters reads the debug database again.
void ResetShowExperimentalEffectParametersCache();

}  // namespace vistrel::support
