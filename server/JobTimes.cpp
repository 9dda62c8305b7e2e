#include "server/JobTimes.h"

#include <limits>

namespace zentari::server {
namespace {

using Wide = __int128;

constexpr Wide kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Wide kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr Wide kInt32Max = std::numeric_limits<std::int32_t>::max();

bool FitsInt64(Wide v) { return v >= kInt64Min && v <= kInt64Max; }

Wide Gcd(Wide a, Wide b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// n / d with d > 0, reduced, when it fits a 64-bit rational.
std::optional<Time> Reduced(Wide n, Wide d) {
  const Wide g = Gcd(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
  if (!FitsInt64(n) || !FitsInt64(d)) return std::nullopt;
  return Time(static_cast<std::int64_t>(n), static_cast<std::int64_t>(d));
}

// a + b; each product of two 64-bit values fits in 127 bits and their sum in 128.
std::optional<Time> Sum(const Time& a, const Time& b) {
  return Reduced(Wide{a.numerator()} * b.denominator() + Wide{b.numerator()} * a.denominator(),
                 Wide{a.denominator()} * b.denominator());
}

// floor(a / b) and ceil(a / b) for a >= 0, b > 0.
Wide FloorRatio(const Time& a, const Time& b) {
  return Wide{a.numerator()} * b.denominator() / (Wide{a.denominator()} * b.numerator());
}
Wide CeilRatio(const Time& a, const Time& b) {
  const Wide n = Wide{a.numerator()} * b.denominator();
  const Wide d = Wide{a.denominator()} * b.numerator();
  return n / d + (n % d != 0 ? 1 : 0);
}

}  // namespace

std::optional<JobTimes> CheckJobTimes(const Time& start, const Time& duration, const Time& step,
                                      std::int32_t field_type, std::string& bad_member) {
  if (step <= 0) {
    bad_member = "StepTime";
    return std::nullopt;
  }
  if (start < 0) {
    bad_member = "StartTime";
    return std::nullopt;
  }
  if (duration < 0) {
    bad_member = "Duration";
    return std::nullopt;
  }
  JobTimes times;
  times.start = start;
  if (field_type == 1 || field_type == 2) {
    const auto half = Reduced(step.numerator(), Wide{step.denominator()} * 2);
    if (!half) {
      bad_member = "StepTime";
      return std::nullopt;
    }
    times.sample_duration = *half;
  } else {
    times.sample_duration = step;
  }
  const Wide first = FloorRatio(start, times.sample_duration);
  if (first > kInt32Max) {
    bad_member = "StartTime";
    return std::nullopt;
  }
  times.first_sample = static_cast<std::int32_t>(first);
  const auto end = Sum(start, duration);
  const Wide end_sample = end ? CeilRatio(*end, times.sample_duration) : kInt32Max + 1;
  if (end_sample > kInt32Max) {
    bad_member = "Duration";
    return std::nullopt;
  }
  times.end_sample = static_cast<std::int32_t>(end_sample);
  return times;
}

std::optional<RenderTimes> RenderTimes::Over(const JobTimes& times, std::int64_t samples) {
  if (samples < 0 || Wide{times.first_sample} + samples > kInt32Max) return std::nullopt;
  const Time& start = times.start;
  const Time& step = times.sample_duration;
  const Wide denominator = Wide{start.denominator()} / Gcd(start.denominator(), step.denominator()) *
                           step.denominator();
  if (!FitsInt64(denominator)) return std::nullopt;
  const Wide start_units = Wide{start.numerator()} * (denominator / start.denominator());
  const Wide step_units = Wide{step.numerator()} * (denominator / step.denominator());
  // Start and step are not negative, so the last time is the largest.
  if (!FitsInt64(start_units) || !FitsInt64(step_units) || !FitsInt64(start_units + step_units * samples))
    return std::nullopt;
  return RenderTimes(static_cast<std::int64_t>(start_units), static_cast<std::int64_t>(step_units),
                     static_cast<std::int64_t>(denominator));
}

Time RenderTimes::At(std::int64_t k) const { return Time(start_units_ + step_units_ * k, denominator_); }

}  // namespace zentari::server
