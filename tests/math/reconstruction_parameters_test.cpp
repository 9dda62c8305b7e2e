/*
 * Checks the default parameter values and the step that fills in the derived ones from image size,
 * frame rate and algorithm mode. Pixel thresholds are held to ratio times image diagonal, and the
 * keyframe spacing to a whole number of frames that is at least one. A frame rate that cannot give
 * such a spacing must be refused before the parameter set is touched.
 */
#include "solvix/math/reconstruction_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace solvix {
namespace {

TEST(ReconstructionParameters, DefaultsOfTheBaseFields) {
  const reconstruction_parameters p;
  EXPECT_EQ(p.lm_log_status, 1u);
  EXPECT_EQ(p.trial_log_status, 3u);
  EXPECT_EQ(p.ransac_max_trials, 1000u);
  EXPECT_EQ(p.nview_euclidean_sba_self_calib_max_iterations, 500u);
  EXPECT_EQ(p.self_calib_cameras, 4u);
  EXPECT_EQ(p.final_sba_max_iterations, 0u);
  EXPECT_EQ(p.ransac_confidence, 0.995);
  EXPECT_EQ(p.planar_outlier_ratio, 0.006);
  EXPECT_EQ(p.norm_threshold, 1000.0);
  EXPECT_EQ(p.rotation_solve_threshold_ratio, 0.0035);
  EXPECT_EQ(p.adaptive_keyframing, 1u);
  EXPECT_EQ(p.opt_keyframe_size, 100u);
  // Just the lower bound is fixed here, so a set that has not been derived yet still holds a
  // spacing of at least one frame.
  EXPECT_GE(p.keyframe_frequency, 1u);
}

TEST(ReconstructionParameters, ThresholdsScaleWithTheImageDiagonal) {
  reconstruction_parameters p;
  derive_reconstruction_parameters(p, 1920, 1080, 25.0, 0);
  const double d = std::sqrt(1920.0 * 1920.0 + 1080.0 * 1080.0);
  EXPECT_NEAR(d, 2202.91, 0.01);
  // The expected figures are rounded to two decimals, hence the tolerance of 0.005: 0.005 *
  // 2202.907 is 11.0145, which passes against 11.01.
  EXPECT_NEAR(p.nview_outlier_threshold, 11.01, 0.005);
  EXPECT_NEAR(p.keyframe_ransac_threshold, 8.81, 0.005);
  EXPECT_NEAR(p.initial_optimistic_threshold, 33.04, 0.005);
  EXPECT_NEAR(p.rotation_solve_threshold, 7.71, 0.005);
  EXPECT_NEAR(p.planar_outlier_threshold, 13.22, 0.005);
  // Exact equality holds only while the code multiplies the same ratio by a diagonal rounded the
  // same way; regrouping the arithmetic can break it in the last bit.
  EXPECT_EQ(p.robust_sigma, 0.005 * d);
  EXPECT_EQ(p.planar_robust_sigma, 0.006 * d);
  EXPECT_EQ(p.twoview_ransac_threshold, 0.004 * d);
  EXPECT_EQ(p.twoview_ransac_threshold_planar, 0.004 * d);
  EXPECT_EQ(p.twoview_outlier_threshold, 0.005 * d);
  EXPECT_EQ(p.planar_solve_threshold, 0.0035 * d);

  // The largest 16-bit sizes: W^2 + H^2 overflows 32 bits but not 64.
  derive_reconstruction_parameters(p, 32767, 32767, 25.0, 0);
  // The same object is derived a second time, so the earlier thresholds must be overwritten. Here
  // the diagonal is written as 32767 * sqrt(2), a different route to the value, so a small
  // tolerance replaces equality.
  EXPECT_NEAR(p.nview_outlier_threshold, 0.005 * 32767 * std::sqrt(2.0), 1e-9);
}

TEST(ReconstructionParameters, KeyframeFrequencyIsAtLeastOneFrame) {
  struct row {
    double rate;
    std::uint32_t algo_mode;
    std::uint64_t frequency;
  };
  // Modes 0 to 2 use half the rate and mode 3 the full rate: 25 gives 12.5 and so 13, or 25 in
  // mode 3. A rate of 0.4 must yield 1, not 0. The 1e300 row must saturate, since converting a
  // double beyond the integer's range is undefined in C++.
  for (const row r : {row{25, 0, 13}, row{25, 1, 13}, row{25, 2, 13}, row{25, 3, 25},
                      row{23.976, 0, 12}, row{23.976, 3, 24}, row{30, 0, 15}, row{29.97, 3, 30},
                      row{0.9, 0, 1}, row{0.9, 3, 1}, row{0.4, 3, 1}, row{1e-300, 0, 1},
                      row{1e300, 0, std::numeric_limits<std::uint64_t>::max()}}) {
    reconstruction_parameters p;
    derive_reconstruction_parameters(p, 640, 480, r.rate, r.algo_mode);
    EXPECT_EQ(p.keyframe_frequency, r.frequency) << r.rate << " fps, mode " << r.algo_mode;
  }
}

// Such rates once reached the keyframe grid: an infinite one as a spacing
// no frame count could take.
TEST(ReconstructionParameters, RefusesARateThatIsNotPositiveAndFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double rate : {0.0, -0.0, -25.0, nan, inf, -inf}) {
    // Both spacing rules are tried, because the refusal must not depend on the mode.
    for (const std::uint32_t algo_mode : {0u, 3u}) {
      reconstruction_parameters p;
      // Seven is a marker: finding it unchanged after the exception shows that the rate is checked
      // before this field is written. The zero in robust_sigma below shows the same for the
      // thresholds.
      p.keyframe_frequency = 7;
      try {
        derive_reconstruction_parameters(p, 640, 480, rate, algo_mode);
        ADD_FAILURE() << rate << " fps accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "derive_reconstruction_parameters(): the frame rate must be positive and finite");
      }
      EXPECT_EQ(p.keyframe_frequency, 7u);
      EXPECT_EQ(p.robust_sigma, 0.0);
    }
  }
}

}  // namespace
}  // namespace solvix
