// Shows the effect's experimental parameters for the holder's life: the
// debug-database switch is set and the cached answer forgotten, and both are
// put back afterwards.
#pragma once

#include "teskcore/debug/DebugDatabase.h"
#include "tests/support/debug_flags_reset.h"

namespace vistrel::testing {

class ScopedExperimentalParameters {
 public:
  ScopedExperimentalParameters() {
    teskcore::debug::DebugDatabase::Instance().SetEntry("ShowExperimentalEffectParameters", "true");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
  }
  ~ScopedExperimentalParameters() {
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("ShowExperimentalEffectParameters");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
  }
  ScopedExperimentalParameters(const ScopedExperimentalParameters&) = delete;
  ScopedExperimentalParameters& operator=(const ScopedExperimentalParameters&) = delete;
};

}  // namespace vistrel::testing
