#pragma once

#include "qel/analysis/records/JobRecords.h"

namespace qel::analysis {

// Writes the 25 selector and tracker settings to standard output when a job
// is created, each as a "%f" line followed by an empty line. Diagnostic only.
void PrintSettingsDump(const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker);

}  // namespace qel::analysis
