/*
 * Pins the exact text that print() writes for a parameter set, as seen through a log capture. The
 * golden test derives the size- and rate-dependent values from a 1920 by 1080 image at 25 frames
 * per second, then compares the whole output as one string, so a change in order, spacing, name or
 * number format fails it. The second test leaves the derived values alone and looks for a single
 * line holding a large count.
 */
#include "solvix/math/reconstruction_parameters.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace solvix {
namespace {

using vistrel::support::LogCapture;

TEST(ReconstructionParametersPrint, Golden) {
  reconstruction_parameters p;
  derive_reconstruction_parameters(p, 1920, 1080, 25.0, 0);
  // The capture has to exist before print() runs, and it starts after the derivation so that the
  // compared text comes from the printing step.
  LogCapture capture;
  p.print();
  // The derived thresholds are ratios times the image diagonal, sqrt(1920^2 + 1080^2) = 2202.907.
  // For example 0.005 * 2202.907 prints as 11.014536 and 0.015 * 2202.907 as 33.043608. Doubles
  // carry six decimals, while counts print as plain integers.
  const std::string expected =
      "Base parameters\n"
      "<lm_log_status = \"1\" />\n"
      "<trial_log_status = \"3\" />\n"
      "<reclaim_log_status = \"3\" />\n"
      "<trajectory_min_duration = \"5\" />\n"
      "<ransac_max_trials = \"1000\" />\n"
      "<keyframe_max_iterations = \"20\" />\n"
      "<nonkeyframe_max_iterations = \"20\" />\n"
      "<twoview_sba_max_iterations = \"20\" />\n"
      "<twoview_sba_loop_max_iterations = \"20\" />\n"
      "<nview_projective_sba_max_iterations = \"20\" />\n"
      "<nview_euclidean_sba_max_iterations = \"20\" />\n"
      "<nview_euclidean_sba_self_calib_max_iterations = \"500\" />\n"
      "<self_calib_cameras = \"4\" />\n"
      "<self_calib_nonlinear_max_iterations = \"20\" />\n"
      "<self_calib_adq_max_iterations = \"1\" />\n"
      "<reclaim_3d_outlier_max_iterations = \"10\" />\n"
      "<self_calib_post_sba_max_iterations = \"10\" />\n"
      "<final_sba_max_iterations = \"0\" />\n"
      "<opt_keyframe_sba_max_iterations = \"1\" />\n"
      "<ransac_confidence = \"0.995000\" />\n"
      "<robust_sigma_ratio = \"0.005000\" />\n"
      "<ransac_ratio = \"0.004000\" />\n"
      "<ransac_ratio_planar = \"0.004000\" />\n"
      "<twoview_ransac_ratio = \"0.004000\" />\n"
      "<twoview_ransac_ratio_planar = \"0.004000\" />\n"
      "<keyframe_ransac_ratio = \"0.004000\" />\n"
      "<outlier_ratio = \"0.005000\" />\n"
      "<twoview_outlier_ratio = \"0.005000\" />\n"
      "<nview_outlier_ratio = \"0.005000\" />\n"
      "<norm_threshold = \"1000.000000\" />\n"
      "<initial_pair_full_threshold = \"8\" />\n"
      "<initial_pair_half_threshold = \"16\" />\n"
      "<initial_optimistic_threshold_ratio = \"0.015000\" />\n"
      "<rotation_solve_threshold_ratio = \"0.003500\" />\n"
      "<planar_solve_threshold_ratio = \"0.003500\" />\n"
      "<initial_trial_min_points = \"20\" />\n"
      "<initial_inclusion_test_ratio = \"0.980000\" />\n"
      "<initial_search2_framediff = \"2\" />\n"
      "<initial_search2_threshold = \"30\" />\n"
      "<outlier_depth_min = \"0.001000\" />\n"
      "<outlier_depth_max_ratio = \"10.000000\" />\n"
      "<opt_keyframe_size = \"100\" />\n"
      "\nDerived parameters\n"
      "<keyframe_frequency = \"13\" />\n"
      "<robust_sigma = \"11.014536\" />\n"
      "<twoview_ransac_threshold = \"8.811629\" />\n"
      "<twoview_ransac_threshold_planar = \"8.811629\" />\n"
      "<keyframe_ransac_threshold = \"8.811629\" />\n"
      "<twoview_outlier_threshold = \"11.014536\" />\n"
      "<nview_outlier_threshold = \"11.014536\" />\n"
      "<initial_optimistic_threshold = \"33.043608\" />\n"
      "<reoptimize_after_reclaim_ratio = \"0.050000\" />\n"
      "<self_calib_reprojection_error_ratio = \"10.000000\" />\n"
      "<self_calib_reprojection_count_ratio = \"0.900000\" />\n"
      "<keyframe_skip_ratio = \"0.950000\" />\n"
      "<keyframe_conservative_size = \"50\" />\n"
      "<keyframe_euclidean_camera_size = \"10\" />\n"
      "<adaptive_keyframing = \"1\" />\n"
      "<rotation_solve_threshold = \"7.710175\" />\n"
      "<planar_solve_threshold = \"7.710175\" />\n";
  EXPECT_EQ(capture.text(), expected);
  // These names are fields or prefixes that the output must leave out; "planar_outlier" covers
  // both the ratio and the threshold of that name. The comparison above does not stop the test
  // when it fails, so this loop still runs and names the field that slipped in.
  for (const char* never : {"planar_robust_sigma", "spare_outlier_ratio", "planar_outlier"})
    EXPECT_EQ(capture.text().find(never), std::string::npos) << never;
}

// 123456 does not fit in 16 bits: cut to that width it would print as 57920. The closing quote and
// newline in the searched text make sure that the number ends where expected.
TEST(ReconstructionParametersPrint, LargeCountsPrintThroughInt) {
  reconstruction_parameters p;
  p.ransac_max_trials = 123456;
  LogCapture capture;
  p.print();
  EXPECT_NE(capture.text().find("<ransac_max_trials = \"123456\" />\n"), std::string::npos);
}

}  // namespace
}  // namespace solvix
