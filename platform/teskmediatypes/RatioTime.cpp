#include "teskmediatypes/RatioTime.h"

#include <limits>
#include <stdexcept>

namespace teskmediatypes {
namespace {

using Wide = __int128;

Wide FloorDivide(Wide numerator, Wide denominator) {
  Wide quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

bool FitsValue(Wide value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

LegacyRatioTime RatioTimeToLegacyRatioTime(const boost::rational<std::int64_t>& time) {
  const Wide numerator = time.numerator();
  const Wide denominator = time.denominator();  // positive, lowest terms
  if (numerator < Wide{std::numeric_limits<std::int32_t>::min()} * denominator ||
      numerator > Wide{std::numeric_limits<std::int32_t>::max()} * denominator) {
    throw std::overflow_error("time does not fit the legacy 32-bit form");
  }
  if (FitsValue(numerator) && denominator <= kMaxLegacyScale) {
    return {static_cast<std::int32_t>(numerator), static_cast<std::uint32_t>(denominator)};
  }
  // Convergents h/k of the continued fraction; each one closer than the last.
  Wide h_prev = 1, h = FloorDivide(numerator, denominator);
  Wide k_prev = 0, k = 1;
  Wide p = denominator, q = numerator - h * denominator;
  while (q != 0) {
    const Wide a = FloorDivide(p, q);
    const Wide h_next = a * h + h_prev;
    const Wide k_next = a * k + k_prev;
    if (k_next > kMaxLegacyScale || !FitsValue(h_next)) break;
    h_prev = h;
    h = h_next;
    k_prev = k;
    k = k_next;
    const Wide r = p - a * q;
    p = q;
    q = r;
  }
  return {static_cast<std::int32_t>(h), static_cast<std::uint32_t>(k)};
}

}  // namespace teskmediatypes
