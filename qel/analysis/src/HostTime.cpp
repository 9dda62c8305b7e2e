#include "qel/analysis/src/HostTime.h"

#include "teskmediatypes/RatioTime.h"

namespace qel::analysis {

A_Time ToHostTime(const boost::rational<std::int64_t>& time) {
  const teskmediatypes::LegacyRatioTime legacy = teskmediatypes::RatioTimeToLegacyRatioTime(time);
  return A_Time{legacy.value, legacy.scale};
}

boost::rational<std::int64_t> RationalFromHostTime(const A_Time& time) {
  return boost::rational<std::int64_t>(time.value, static_cast<std::int64_t>(time.scale));
}

}  // namespace qel::analysis
