#pragma once

#include <cstdint>

#include <boost/rational.hpp>

namespace teskmediatypes {

// The host's older time form: value / scale seconds.
struct LegacyRatioTime {
  std::int32_t value = 0;
  std::uint32_t scale = 1;

  friend bool operator==(const LegacyRatioTime&, const LegacyRatioTime&) = default;
};

inline constexpr std::uint32_t kMaxLegacyScale = 0x7FFFFFFFu;

// Exact when numerator and denominator fit (scale at most 2^31 - 1);
// otherwise the closest convergent of the time's continued fraction that
// fits. Throws std::overflow_error for times outside [-2^31, 2^31 - 1] s,
// which no scale can carry.
LegacyRatioTime RatioTimeToLegacyRatioTime(const boost::rational<std::int64_t>& time);

}  // namespace teskmediatypes
