/*
 * Turns the raw words of one engine into reals, bounded integers and normals. The real-valued
 * draws go through uniform01 and the integer ones through below, so inserting or reordering calls
 * changes what a seed gives afterwards.
 */
#include "tests/support/random.h"

#include <cmath>
#include <numbers>

namespace vistrel::support {

double Random::uniform01() {
  // The shift leaves an integer below 2^53, which a double holds exactly, so the largest result is
  // 1 - 2^-53 and never rounds up to 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

double Random::uniform(double lo, double hi) {
  return lo + (hi - lo) * uniform01();
}

std::uint64_t Random::below(std::uint64_t n) {
  // Reject the top partial block so every residue is equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t r = engine_();
  while (r >= limit) r = engine_();
  return r % n;
}

int Random::between(int lo, int hi) {
  // Widened before subtracting, since the full int range has a span of 2^32. For (-3, 3) the span
  // is 7 and the offsets run from 0 to 6.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  return static_cast<int>(lo + static_cast<std::int64_t>(below(span)));
}

bool Random::chance(double p) { return uniform01() < p; }

double Random::normal() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  // 1 - u lies in (0, 1], so the logarithm stays finite.
  const double u1 = 1.0 - uniform01();
  const double u2 = uniform01();
  const double r = std::sqrt(-2.0 * std::log(u1));
  const double a = 2.0 * std::numbers::pi * u2;
  // The spare survives draws of other kinds made before the next normal().
  spare_ = r * std::sin(a);
  has_spare_ = true;
  return r * std::cos(a);
}

}  // namespace vistrel::support
