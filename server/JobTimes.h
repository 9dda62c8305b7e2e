#pragma once
// A job's times checked in exact arithmetic. The wire carries 64-bit
// rationals that a client may fill with anything; every quantity the server
// derives from them (sample duration, sample indices, render times) is
// computed here with overflow detection, so no time is served that wraps or
// is cut short.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/rational.hpp>

namespace zentari::server {

using Time = boost::rational<std::int64_t>;

struct JobTimes {
  Time start{0};
  Time sample_duration{1};        // the step, halved for a field-rendered job
  std::int32_t first_sample = 0;  // floor(start / sample duration)
  std::int32_t end_sample = 0;    // ceil((start + duration) / sample duration)
};

// The times of a job, or nullopt with `bad_member` naming the first one out
// of range: "StartTime" or "Duration" negative, "StepTime" not positive, or a
// sample index of the analysed range (start to start + duration) beyond a
// signed 32-bit count.
std::optional<JobTimes> CheckJobTimes(const Time& start, const Time& duration, const Time& step,
                                      std::int32_t field_type, std::string& bad_member);

// Render times start + k x sample duration for k in 0..samples, all exact in
// 64-bit rationals, and first_sample + samples within a 32-bit count; nullopt
// when the footage's range does not fit.
class RenderTimes {
 public:
  static std::optional<RenderTimes> Over(const JobTimes& times, std::int64_t samples);
  // k must lie in 0..samples.
  Time At(std::int64_t k) const;

 private:
  RenderTimes(std::int64_t start_units, std::int64_t step_units, std::int64_t denominator)
      : start_units_(start_units), step_units_(step_units), denominator_(denominator) {}
  // Every render time over one common denominator.
  std::int64_t start_units_;
  std::int64_t step_units_;
  std::int64_t denominator_;
};

}  // namespace zentari::server
