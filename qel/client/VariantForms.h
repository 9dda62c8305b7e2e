#pragma once
// The variant-tree forms of job records, sent with "CreateJob" and kept in
// the saved state. Members are added in a fixed order; readers go by name.

#include <cstdint>

#include <boost/any.hpp>
#include <boost/rational.hpp>

#include "qel/analysis/records/JobRecords.h"
#include "teskcore/serialization/Variant.h"

namespace qel::client {

// "ProjectPath", "SourceID", "FieldType", "StartTime", "Duration", "StepTime";
// the trailing factor is not sent.
boost::any WriteJobInputParameters(const qel::analysis::JobInputParameters& input);
// {"value": numerator, "scale": denominator}, both int64_t.
boost::any WriteRationalTime(const boost::rational<std::int64_t>& time);
boost::any WriteSelectorParameters(const solvix::tracking::lk_selector_parameters_t& selector);
boost::any WriteTrackerParameters(const qel::analysis::TrackerParameters& tracker);

// The time under `key`: 0/1 when absent. "value" and "scale" may be stored
// either signed or unsigned. A member, "value" or "scale" of another kind
// raises boost::bad_any_cast; a scale that is absent, 0 or negative raises
// boost::bad_rational.
boost::rational<std::int64_t> ReadRationalTime(const teskcore::serialization::VariantObject& object,
                                               const char* key);

}  // namespace qel::client
