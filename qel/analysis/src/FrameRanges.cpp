/*
 * Turns times into whole frame or sample numbers, rounding only after an exact division and
 * throwing when the result does not fit 32 bits.
 */
#include "qel/analysis/src/FrameRanges.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace qel::analysis {
namespace {

std::int32_t Narrow(double value) {
  // Written as a negated in-range test so that NaN, which fails every comparison, is rejected as
  // well; the cast below is undefined for such values.
  if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())) {
    throw std::overflow_error("frame number outside the 32-bit range");
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t Narrow(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw std::overflow_error("frame number outside the 32-bit range");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

RationalTime GetSampleDuration(const JobInputParameters& input) {
  // Two fields make two samples per frame: a step of 1/25 s gives samples of 1/50 s.
  if (input.FieldType == 1 || input.FieldType == 2) return input.StepTime * RationalTime(1, 2);
  return input.StepTime;
}

std::int32_t FloorDivide(const RationalTime& time, const RationalTime& step) {
  const RationalTime quotient = time / step;
  // The quotient is in lowest terms, so denominator 1 means a whole number, returned without
  // passing through double: 1 s over 1/24 s is exactly 24.
  if (quotient.denominator() == 1) return Narrow(quotient.numerator());
  // For 1/10 s over 1/24 s the quotient is 12/5, so this gives 2 and CeilDivide 3. Floor also
  // rounds negative times down: -12/5 gives -3, where a plain cast would give -2.
  return Narrow(std::floor(static_cast<double>(quotient.numerator()) / static_cast<double>(quotient.denominator())));
}

std::int32_t CeilDivide(const RationalTime& time, const RationalTime& step) {
  const RationalTime quotient = time / step;
  if (quotient.denominator() == 1) return Narrow(quotient.numerator());
  return Narrow(std::ceil(static_cast<double>(quotient.numerator()) / static_cast<double>(quotient.denominator())));
}

}  // namespace qel::analysis
