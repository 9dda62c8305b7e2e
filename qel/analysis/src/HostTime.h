// The host's time pair (a signed 32-bit value over an unsigned 32-bit scale)
// and the system's exact 64-bit rational times.
#pragma once

#include <cstdint>

#include <boost/rational.hpp>

#include "lumora/LF_Types.h"

namespace qel::analysis {

// Through teskmediatypes::RatioTimeToLegacyRatioTime: exact when the time
// fits, else its nearest convergent that does; std::overflow_error outside
// +-2^31 s.
LF_Time ToHostTime(const boost::rational<std::int64_t>& time);

// value / scale in lowest terms; a zero scale throws boost::bad_rational
// ("bad rational: zero denominator").
boost::rational<std::int64_t> RationalFromHostTime(const LF_Time& time);

}  // namespace qel::analysis
