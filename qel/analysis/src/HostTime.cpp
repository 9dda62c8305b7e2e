/*
 * Converts between the host's time pairs and exact rationals; only the direction towards the host
 * can lose precision.
 */
#include "qel/analysis/src/HostTime.h"

#include "teskmediatypes/RatioTime.h"

namespace qel::analysis {

LF_Time ToHostTime(const boost::rational<std::int64_t>& time) {
  const teskmediatypes::LegacyRatioTime legacy = teskmediatypes::RatioTimeToLegacyRatioTime(time);
  return LF_Time{legacy.value, legacy.scale};
}

boost::rational<std::int64_t> RationalFromHostTime(const LF_Time& time) {
  // The scale is widened as an unsigned value, so large scales stay positive; 50 over 100 becomes
  // 1/2.
  return boost::rational<std::int64_t>(time.value, static_cast<std::int64_t>(time.scale));
}

}  // namespace qel::analysis
