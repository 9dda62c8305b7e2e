#pragma once
// Frame and sample numbers of a job input: exact rational division, then
// floor or ceil. End numbers are exclusive.

#include <cstdint>

#include <boost/rational.hpp>

#include "qel/analysis/records/JobRecords.h"

namespace qel::analysis {

using RationalTime = boost::rational<std::int64_t>;

// The time of one sample: the step time, halved for footage analysed by
// fields (field type 1 or 2).
RationalTime GetSampleDuration(const JobInputParameters& input);

// time / step rounded down or up. A zero step throws boost::bad_rational; a
// result outside int32 throws std::overflow_error.
std::int32_t FloorDivide(const RationalTime& time, const RationalTime& step);
std::int32_t CeilDivide(const RationalTime& time, const RationalTime& step);

}  // namespace qel::analysis
