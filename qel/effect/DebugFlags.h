// Debug-database switches the effect reads once per process.
#pragma once

namespace qel::effect {

// True exactly when the debug-database entry "ShowExperimentalEffectParameters"
// is the text "true" (case-sensitive; absent reads as "false"). The first call
// reads the database; later calls return the cached answer. Safe from any thread.
bool GetShowExperimentalEffectParameters();

namespace testing {
// Forgets the cached answer so the next call reads the database again.
void ResetShowExperimentalEffectParametersCache();
}  // namespace testing

}  // namespace qel::effect
