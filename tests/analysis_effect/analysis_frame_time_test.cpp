#include <boost/rational.hpp>
#include <gtest/gtest.h>

#include <limits>

#include "tests/analysis_effect/analysis_fixture.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::AnalysisEffect;
using qel::analysis::effect::CurrentFrame;
using Rational = boost::rational<int64_t>;

struct FrameCase {
  const char* name;
  Rational step;
  int32_t field_type;
  uint32_t time_scale;
  int32_t current_time;
  int32_t total_time;
  bool clamp;
  int32_t expected;
};

class CurrentFrameTest : public AnalysisEffectTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(CurrentFrameTest, FloorOfTimeOverSampleDuration) {
  const FrameCase& c = GetParam();
  qel::analysis::AnalysisState* state = SetUp();
  ASSERT_NE(state, nullptr);
  qel::analysis::JobInputParameters input;
  input.FieldType = c.field_type;
  input.StepTime = c.step;
  state->SetJobInput(input);
  qel::analysis::AllFeatures features;
  features.NumFrames = 40;
  state->SetFeatures(features);
  in.time_scale = c.time_scale;
  in.current_time = c.current_time;
  in.total_time = c.total_time;
  CurrentFrame frame;
  Effect()->GetCurrentFrame(frame, c.clamp);
  EXPECT_TRUE(frame.has_frame);
  EXPECT_EQ(frame.frame, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Footage, CurrentFrameTest,
    ::testing::Values(FrameCase{"Frames25", Rational(1, 25), 0, 25, 10, 100, false, 10},
                      FrameCase{"Fields25", Rational(1, 25), 1, 25, 10, 100, false, 20},
                      FrameCase{"NtscExact", Rational(1001, 30000), 0, 30000, 10010, 300300, false, 10},
                      FrameCase{"NtscFields", Rational(1001, 30000), 2, 30000, 10010, 300300, false, 20},
                      FrameCase{"NtscBelowNext", Rational(1001, 30000), 0, 30000, 10510, 300300, false, 10},
                      FrameCase{"NtscNegativeFloors", Rational(1001, 30000), 0, 30000, -10510, 300300, false, -11},
                      FrameCase{"ClampBelowZero", Rational(1, 25), 0, 25, -5, 100, true, 0},
                      FrameCase{"ClampPastEnd", Rational(1, 25), 0, 25, 180, 100, true, 100},
                      FrameCase{"NoClampPastEnd", Rational(1, 25), 0, 25, 180, 100, false, 180},
                      // A time that overflows a 32-bit frame saturates.
                      FrameCase{"SaturatesHigh", Rational(1, 1000000), 0, 3, std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max(), false, std::numeric_limits<int32_t>::max()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AnalysisEffectTest, NoStateOrNothingAnalysedHasNoFrame) {
  SetUp(false);
  CurrentFrame frame{true, 7};
  in.current_time = 10;
  Effect()->GetCurrentFrame(frame, false);
  EXPECT_FALSE(frame.has_frame);
  EXPECT_EQ(frame.frame, 0);
  EXPECT_FALSE(Effect()->IsCurrentFrameAnalyzed());
}

TEST_F(AnalysisEffectTest, ZeroTimeScaleWithAnalysedFramesFails) {
  qel::analysis::AnalysisState* state = SetUp();
  qel::analysis::JobInputParameters input;
  input.FieldType = 0;
  input.StepTime = Rational(1, 25);
  state->SetJobInput(input);
  qel::analysis::AllFeatures features;
  features.NumFrames = 3;
  state->SetFeatures(features);
  in.time_scale = 0;
  CurrentFrame frame;
  try {
    Effect()->GetCurrentFrame(frame, false);
    FAIL() << "no error";
  } catch (const boost::bad_rational& e) {
    EXPECT_STREQ(e.what(), "bad rational: zero denominator");
  }
}

TEST_F(AnalysisEffectTest, TimeOfFrameCountsFromStartTime) {
  qel::analysis::AnalysisState* state = SetUp();
  qel::analysis::JobInputParameters input;
  input.FieldType = 0;
  input.StartTime = Rational(1, 5);
  input.StepTime = Rational(1001, 30000);
  state->SetJobInput(input);
  state->SetFirstAnalyzedFrame(6);
  EXPECT_EQ(AnalysisEffect::TimeFromFrame(*state, 6), Rational(1, 5));
  EXPECT_EQ(AnalysisEffect::TimeFromFrame(*state, 7), Rational(1, 5) + Rational(1001, 30000));
  EXPECT_EQ(AnalysisEffect::TimeFromFrame(*state, 9), Rational(3001, 10000));
  // A frame before the first is refused rather than wrapped to a huge count.
  EXPECT_THROW(AnalysisEffect::TimeFromFrame(*state, 5), boost::bad_rational);
  // A zero step gives the start time for every frame.
  input.StepTime = Rational(0);
  state->SetJobInput(input);
  EXPECT_EQ(AnalysisEffect::TimeFromFrame(*state, 100), Rational(1, 5));
}

TEST_F(AnalysisEffectTest, SampleDurationHalvesForFields) {
  qel::analysis::JobInputParameters input;
  input.StepTime = Rational(1, 25);
  for (const auto& [field, expected] : {std::pair{0, Rational(1, 25)}, std::pair{1, Rational(1, 50)},
                                        std::pair{2, Rational(1, 50)}, std::pair{3, Rational(1, 25)}}) {
    input.FieldType = field;
    EXPECT_EQ(AnalysisEffect::GetFrameRate(input), expected) << field;
  }
}

}  // namespace
}  // namespace vistrel::testing
