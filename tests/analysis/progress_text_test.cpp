/*
 * Covers the line shown while an analysis runs, and the printed dump of its settings.
 * ChooseProgressText turns a job status, a frame range and the current time into either a frame
 * count or a time estimate. AnalysisState remembers the start of the current display period and
 * the last estimate between calls, so the order and the times of the calls in a test matter. The
 * tests pass their own clock values and never wait.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/FrameRanges.h"
#include "qel/analysis/src/SettingsDump.h"
#include "teskcore/config/Localizer.h"
#include "teskcore/time/HighPrecisionTime.h"
#include "teskcore/utility/TextConversion.h"

namespace qel::analysis {
namespace {

constexpr std::uint64_t kSecond = teskcore::utility::HighPrecisionTime::kTicksPerSecond;
// Well above zero, because a progress mark of 0 stands for no running period.
constexpr std::uint64_t kStart = 1000 * kSecond;
const RationalTime kStep(1, 25);

// The status carries a time, not a frame number. Step and time are exact fractions, so dividing
// one by the other gives the frame back without rounding.
qel::client::JobStatus AtFrame(std::int64_t frame, std::int32_t field_type = 0) {
  qel::client::JobStatus status;
  status.jobState = 1;
  status.renderTime = kStep * frame;
  status.fieldType = field_type;
  return status;
}

// The line as the default (English) texts read.
std::string Text(const ProgressChoice& choice) {
  const std::string format = teskcore::utility::UTF16to8(teskcore::config::Localizer::Get(choice.key));
  char line[256];
  // The arguments must follow the order of the conversions in the localised format: percent,
  // frame, field suffix, count. The time texts take a single number.
  if (choice.IsFrameText()) {
    std::snprintf(line, sizeof line, format.c_str(), choice.percent, choice.current, choice.field_suffix,
                  choice.count);
  } else {
    std::snprintf(line, sizeof line, format.c_str(), choice.value);
  }
  return line;
}

// Frame 16 of 0 to 40 means 16 done, so 16 * 100 / 40 = 40%, while the frame shown counts from one
// and reads 17. Field type 1 adds "U" and 2 adds "L". Frame 90 is held at 40, and its percentage
// is then 39 * 100 / 40, cut to 97.
TEST(ProgressText, FrameTextWithFieldSuffix) {
  AnalysisState state(1, 1, 1, 1);
  state.SetStartTime(kStart);
  EXPECT_EQ(Text(state.ChooseProgressText(AtFrame(16, 1), 0, 40, kStep, kStart)), "40% (frame 17U of 40)");
  EXPECT_EQ(Text(state.ChooseProgressText(AtFrame(16, 2), 0, 40, kStep, kStart)), "40% (frame 17L of 40)");
  EXPECT_EQ(Text(state.ChooseProgressText(AtFrame(16, 0), 0, 40, kStep, kStart)), "40% (frame 17 of 40)");
  // Past the end the frame is held at the count.
  EXPECT_EQ(Text(state.ChooseProgressText(AtFrame(90), 0, 40, kStep, kStart)), "97% (frame 40 of 40)");
}

TEST(ProgressText, StatusBeforeTheJobStartsAndAnEmptyRange) {
  AnalysisState state(1, 1, 1, 1);
  const qel::client::JobStatus initial;
  // frame 0: current = min(1 - first, count).
  const ProgressChoice from_ten = state.ChooseProgressText(initial, -10, 30, kStep, kStart);
  // The two arguments are a first frame and an end frame, not a count: -10 to 30 is 40 frames.
  // Frame 0 is the eleventh of them, with 10 done, hence 25%.
  EXPECT_EQ(from_ten.current, 11);
  EXPECT_EQ(from_ten.percent, 25);
  // An empty range must give zeros instead of dividing by its count.
  const ProgressChoice empty = state.ChooseProgressText(initial, 0, 0, kStep, kStart);
  EXPECT_EQ(empty.percent, 0);
  EXPECT_EQ(empty.current, 0);
}

// Walks through one whole period that starts at 30 s. The limits are inclusive: at exactly 6 s the
// frame text still shows, and at exactly 9 s the time still does. The call that finds the period
// over returns the frame text and clears the mark, and the call after it starts the next period.
TEST(ProgressText, FrameForSixSecondsThenTimeForThreeAlternately) {
  AnalysisState state(1, 1, 1, 1);
  state.SetStartTime(kStart);
  const auto at = [&](double seconds) {
    const std::uint64_t now = kStart + static_cast<std::uint64_t>(seconds * kSecond);
    return state.ChooseProgressText(AtFrame(10), 0, 20, kStep, now);
  };
  EXPECT_TRUE(at(30).IsFrameText());  // starts the period
  EXPECT_EQ(state.GetProgressMark(), kStart + 30 * kSecond);
  EXPECT_TRUE(at(36).IsFrameText());
  EXPECT_EQ(Text(at(36.5)), "Time remaining: 37 seconds");
  EXPECT_FALSE(at(39).IsFrameText());
  EXPECT_TRUE(at(39.5).IsFrameText());  // past 9 s: the period ends
  EXPECT_EQ(state.GetProgressMark(), 0u);
  EXPECT_TRUE(at(40).IsFrameText());  // a new period
  EXPECT_EQ(state.GetProgressMark(), kStart + 40 * kSecond);
}

// With only three frames done no period starts, so the mark stays 0. The times are spread so that
// a period opened at 1 s would have reached its time text by 8 s.
TEST(ProgressText, NoTimeWhileThreeFramesOrFewerAreDone) {
  AnalysisState state(1, 1, 1, 1);
  state.SetStartTime(kStart);
  for (double seconds : {1.0, 8.0, 9.0, 12.0, 16.0}) {
    EXPECT_TRUE(state.ChooseProgressText(AtFrame(3), 0, 20, kStep, kStart + std::uint64_t(seconds * kSecond))
                    .IsFrameText());
  }
  EXPECT_EQ(state.GetProgressMark(), 0u);
}

// done = 10 of 20 frames: the estimate is the elapsed time itself.
std::string TimeTextAfter(double elapsed) {
  AnalysisState state(1, 1, 1, 1);
  const std::uint64_t shown_at = kStart + 100 * kSecond;
  state.SetStartTime(shown_at - static_cast<std::uint64_t>(elapsed * kSecond));
  // Opens a period 7 s before the call whose text is returned, which puts that call between the 6
  // s and 9 s limits. For short elapsed times this first call lies before the start time and still
  // has to open the period.
  state.ChooseProgressText(AtFrame(10), 0, 20, kStep, shown_at - 7 * kSecond);
  return Text(state.ChooseProgressText(AtFrame(10), 0, 20, kStep, shown_at));
}

// Minutes are used from 55 s on and rounded to the nearest, so 89 s gives 1 and 90 s gives 2.
// Estimates of 4 s and more are shown; at 3 s and below the frame text takes the place of the
// time.
TEST(ProgressText, TimeRemainingTexts) {
  EXPECT_EQ(TimeTextAfter(55), "Time remaining: 1 minute");
  EXPECT_EQ(TimeTextAfter(89), "Time remaining: 1 minute");
  EXPECT_EQ(TimeTextAfter(90), "Time remaining: 2 minutes");
  EXPECT_EQ(TimeTextAfter(54), "Time remaining: 54 seconds");
  EXPECT_EQ(TimeTextAfter(4), "Time remaining: 4 seconds");
  EXPECT_EQ(TimeTextAfter(3), "50% (frame 11 of 20)");
  EXPECT_EQ(TimeTextAfter(0.5), "50% (frame 11 of 20)");
}

// The frame stays at 10 while the clock runs, so the raw estimate grows with each call. The line
// must not count upwards, so the smaller value from the earlier period is shown again and stays
// stored.
TEST(ProgressText, ARisingEstimateStaysHidden) {
  AnalysisState state(1, 1, 1, 1);
  state.SetStartTime(kStart);
  const auto at = [&](double seconds) {
    return Text(state.ChooseProgressText(AtFrame(10), 0, 20, kStep, kStart + std::uint64_t(seconds * kSecond)));
  };
  at(20);
  EXPECT_EQ(at(27), "Time remaining: 27 seconds");
  at(30);  // a new period
  // The call at 30 s came 10 s after the opening at 20 s and so ended that period. This one opens
  // the next, which puts 37.5 s 6.5 s into it.
  at(31);
  EXPECT_EQ(at(37.5), "Time remaining: 27 seconds");  // 38 would be larger
  EXPECT_EQ(state.GetRemainingEstimate(), 27);
}

// Counts, flags and floats are all printed as decimals with six places, so true reads 1.000000.
// The -3 shows that a signed field keeps its sign.
TEST(SettingsDump, TwentyFiveLinesEachFollowedByAnEmptyLine) {
  solvix::tracking::lk_selector_parameters_t selector{};
  selector.max_count = 7;
  selector.threshold = 0.5f;
  selector.presmoothing = true;
  TrackerParameters tracker;
  tracker.color_correction_translation = -3;
  testing::internal::CaptureStdout();
  PrintSettingsDump(selector, tracker);
  // Moves text still held in the stdio buffer into the capture before it is read.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string expected =
      "selector.max_count: 7.000000\n\n"
      "selector.spacing: 0.000000\n\n"
      "selector.half_winx: 0.000000\n\n"
      "selector.half_winy: 0.000000\n\n"
      "selector.border: 0.000000\n\n"
      "selector.threshold: 0.500000\n\n"
      "selector.min_eig: 0.000000\n\n"
      "selector.max_eig: 0.000000\n\n"
      "selector.presmoothing: 1.000000\n\n"
      "selector.presmooth_factor: 0.000000\n\n"
      "selector.eig_ratio_threshold: 0.000000\n\n"
      "tracker.max_iterations: 25.000000\n\n"
      "tracker.tolerance_translation: 0.100000\n\n"
      "tracker.tolerance_affine: 0.050000\n\n"
      "tracker.pyramidal_levels: 5.000000\n\n"
      "tracker.half_win_x: 7.000000\n\n"
      "tracker.half_win_y: 7.000000\n\n"
      "tracker.color_correction_translation: -3.000000\n\n"
      "tracker.color_correction_affine: 2.000000\n\n"
      "tracker.affine_verification: 1.000000\n\n"
      "tracker.tolerance_color_lambda: 0.050000\n\n"
      "tracker.tolerance_color_delta: 1.000000\n\n"
      "tracker.tolerance_min_correlation: 0.700000\n\n"
      "tracker.tolerance_primary_color_threshold: 5.000000\n\n"
      "tracker.kill_tracks_shorter_than: 0.000000\n\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace qel::analysis
