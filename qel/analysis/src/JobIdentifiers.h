#pragma once
// Digests naming a job input and a tracker configuration. Each is the label's
// bytes, then every field at its own width, little-endian; a bool is one byte.

#include "qel/analysis/records/JobRecords.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/MixHash.h"

namespace qel::analysis {

// Label, ProjectPath's code units, SourceID's 16 bytes, FieldType, then
// StartTime, Duration and StepTime as 16 bytes each (numerator, denominator).
// The trailing factor takes no part.
void MixJobInput(const JobInputParameters& input, teskcore::utility::MixHash& hash);
// Label, the selector's fields, then the tracker's: 187 bytes.
void MixTrackerSettings(const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker,
                        teskcore::utility::MixHash& hash);

teskcore::utility::Guid GetIdentifierForJobInput(const JobInputParameters& input);
teskcore::utility::Guid GetIdentifierForTracker(const solvix::tracking::lk_selector_parameters_t& selector,
                                                const TrackerParameters& tracker);

}  // namespace qel::analysis
