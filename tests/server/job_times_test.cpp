// A job's times in exact arithmetic: what is refused, and render times that
// neither wrap nor get cut.
#include "server/JobTimes.h"

#include <gtest/gtest.h>

#include <limits>

namespace zentari::server {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

struct TimesCase {
  const char* name;
  Time start, duration, step;
  std::int32_t field_type;
  const char* bad;  // empty: accepted
};

// GoogleTest finds this overload by argument type and prints the case name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const TimesCase& c, std::ostream* out) { *out << c.name; }

class JobTimesCheck : public ::testing::TestWithParam<TimesCase> {};

TEST_P(JobTimesCheck, RefusesWhatDoesNotFit) {
  const TimesCase& c = GetParam();
  std::string bad;
  const auto times = CheckJobTimes(c.start, c.duration, c.step, c.field_type, bad);
  if (*c.bad == '\0') {
    EXPECT_TRUE(times) << bad;
  } else {
    EXPECT_FALSE(times);
    // The text must be exactly the name of the refused field, so a case that is refused for
    // another reason still fails.
    EXPECT_EQ(bad, c.bad);
  }
}

// Several cases sit on a limit. With steps of 1/25 second, a duration of 2^31 - 1 steps is
// accepted and one step more is refused. The same duration in fields is refused too, as it holds
// twice the samples. In the two NotARational cases the sum of start and duration, or half the
// step, would need a denominator beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobTimesCheck,
    ::testing::Values(
        TimesCase{"Ordinary", Time(0), Time(40 * 1001, 30000), Time(1001, 30000), 0, ""},
        TimesCase{"Interlaced", Time(5, 25), Time(40, 25), Time(1, 25), 1, ""},
        TimesCase{"LastSampleFitsExactly", Time(0), Time(kMax32, 25), Time(1, 25), 0, ""},
        TimesCase{"ZeroStep", Time(0), Time(1), Time(0), 0, "StepTime"},
        TimesCase{"NegativeStep", Time(0), Time(1), Time(-1, 25), 0, "StepTime"},
        TimesCase{"MostNegativeStep", Time(0), Time(1), Time(kMin, 1), 0, "StepTime"},
        TimesCase{"NegativeStart", Time(-1, 25), Time(1), Time(1, 25), 0, "StartTime"},
        TimesCase{"NegativeDuration", Time(0), Time(-1, 25), Time(1, 25), 0, "Duration"},
        TimesCase{"StartPastA32BitSample", Time(kMax, 1), Time(0), Time(1, 25), 0, "StartTime"},
        TimesCase{"EndPastA32BitSample", Time(0), Time(kMax32 + std::int64_t{1}, 25), Time(1, 25), 0, "Duration"},
        TimesCase{"EndNotARational", Time(kMax, kMax - 1), Time(kMax, kMax - 2), Time(kMax, 1), 0, "Duration"},
        TimesCase{"HalfStepNotARational", Time(0), Time(0), Time(1, kMax), 2, "StepTime"},
        TimesCase{"FieldsDoubleTheSamples", Time(0), Time(kMax32, 25), Time(1, 25), 1, "Duration"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(JobTimes, FirstSampleCountsFieldsWhenInterlaced) {
  std::string bad;
  const auto whole = CheckJobTimes(Time(5, 25), Time(1), Time(1, 25), 0, bad);
  // A nonzero field type halves the step to 1/50 second, so the start at 5/25 is sample 10 instead
  // of 5.
  const auto fields = CheckJobTimes(Time(5, 25), Time(1), Time(1, 25), 2, bad);
  ASSERT_TRUE(whole && fields);
  EXPECT_EQ(whole->first_sample, 5);
  EXPECT_EQ(fields->first_sample, 10);
  EXPECT_EQ(fields->sample_duration, Time(1, 50));
}

TEST(RenderTimes, ExactOverTheWholeRange) {
  std::string bad;
  const auto times = CheckJobTimes(Time(1, 3), Time(1), Time(1, 7), 0, bad);
  ASSERT_TRUE(times);
  const auto render = RenderTimes::Over(*times, 40);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->At(0), Time(1, 3));
  // 1/3 + 5/7 = 7/21 + 15/21 = 22/21, with nothing rounded.
  EXPECT_EQ(render->At(5), Time(22, 21));
  // Index 40 is one past the last of the 40 samples, so the end of the range can be asked for as
  // well.
  EXPECT_EQ(render->At(40), Time(1, 3) + Time(40, 7));
}

TEST(RenderTimes, RefusesARangeThatWouldWrap) {
  std::string bad;
  // A step of 2^63 - 1 seconds: two of them do not fit.
  const auto huge_step = CheckJobTimes(Time(0), Time(0), Time(kMax, 1), 0, bad);
  ASSERT_TRUE(huge_step);
  // One step ends at 2^63 - 1, the largest value that fits, so the end of the range counts and not
  // just its last sample.
  EXPECT_TRUE(RenderTimes::Over(*huge_step, 1));
  EXPECT_FALSE(RenderTimes::Over(*huge_step, 2));
  // Steps over denominators whose common one does not fit.
  const auto coprime = CheckJobTimes(Time(1, kMax), Time(0), Time(1, kMax - 1), 0, bad);
  ASSERT_TRUE(coprime);
  // Neighbouring integers share no factor, so the common denominator is their product, near 2^126,
  // and even a single step is refused.
  EXPECT_FALSE(RenderTimes::Over(*coprime, 1));
  // Sample indices past a 32-bit count.
  const auto late = CheckJobTimes(Time(kMax32 - 10, 25), Time(0), Time(1, 25), 0, bad);
  ASSERT_TRUE(late);
  // The first sample is 2^31 - 11, so ten more reach 2^31 - 1 exactly and an eleventh goes past
  // it.
  EXPECT_TRUE(RenderTimes::Over(*late, 10));
  EXPECT_FALSE(RenderTimes::Over(*late, 11));
}

}  // namespace
}  // namespace zentari::server
