/*
 * Writes a parameter block to the log as one tag-like line per value, under a base and a derived
 * heading. It reads the fields as they stand and computes nothing, so the output reflects whatever
 * was set before the call. Two local macros choose the format by field type and build the label
 * from the field's own name.
 */
#include "solvix/math/reconstruction_parameters.h"

#include "solvix/math/log.h"

namespace solvix {

// The list is kept by hand: a new field is logged only once it gets a line here, and a renamed one
// changes its label in the log.
void reconstruction_parameters::print() const {
  // Integer fields go through int so that "%d" gets what it expects.
#define SOLVIX_PRINT_INT(field) log_printf("<" #field " = \"%d\" />\n", static_cast<int>(field))
// Six decimals are printed, so 0.995 appears as "0.995000" and a magnitude below 0.0000005 shows
// as zero.
#define SOLVIX_PRINT_REAL(field) log_printf("<" #field " = \"%f\" />\n", field)
  log_printf("Base parameters\n");
  // With the default value this line reads <lm_log_status = "1" />.
  SOLVIX_PRINT_INT(lm_log_status);
  SOLVIX_PRINT_INT(trial_log_status);
  SOLVIX_PRINT_INT(reclaim_log_status);
  SOLVIX_PRINT_INT(trajectory_min_duration);
  SOLVIX_PRINT_INT(ransac_max_trials);
  SOLVIX_PRINT_INT(keyframe_max_iterations);
  SOLVIX_PRINT_INT(nonkeyframe_max_iterations);
  SOLVIX_PRINT_INT(twoview_sba_max_iterations);
  SOLVIX_PRINT_INT(twoview_sba_loop_max_iterations);
  SOLVIX_PRINT_INT(nview_projective_sba_max_iterations);
  SOLVIX_PRINT_INT(nview_euclidean_sba_max_iterations);
  SOLVIX_PRINT_INT(nview_euclidean_sba_self_calib_max_iterations);
  SOLVIX_PRINT_INT(self_calib_cameras);
  SOLVIX_PRINT_INT(self_calib_nonlinear_max_iterations);
  SOLVIX_PRINT_INT(self_calib_adq_max_iterations);
  SOLVIX_PRINT_INT(reclaim_3d_outlier_max_iterations);
  SOLVIX_PRINT_INT(self_calib_post_sba_max_iterations);
  SOLVIX_PRINT_INT(final_sba_max_iterations);
  SOLVIX_PRINT_INT(opt_keyframe_sba_max_iterations);
  SOLVIX_PRINT_REAL(ransac_confidence);
  SOLVIX_PRINT_REAL(robust_sigma_ratio);
  SOLVIX_PRINT_REAL(ransac_ratio);
  SOLVIX_PRINT_REAL(ransac_ratio_planar);
  SOLVIX_PRINT_REAL(twoview_ransac_ratio);
  SOLVIX_PRINT_REAL(twoview_ransac_ratio_planar);
  SOLVIX_PRINT_REAL(keyframe_ransac_ratio);
  SOLVIX_PRINT_REAL(outlier_ratio);
  SOLVIX_PRINT_REAL(twoview_outlier_ratio);
  SOLVIX_PRINT_REAL(nview_outlier_ratio);
  SOLVIX_PRINT_REAL(norm_threshold);
  SOLVIX_PRINT_INT(initial_pair_full_threshold);
  SOLVIX_PRINT_INT(initial_pair_half_threshold);
  SOLVIX_PRINT_REAL(initial_optimistic_threshold_ratio);
  SOLVIX_PRINT_REAL(rotation_solve_threshold_ratio);
  SOLVIX_PRINT_REAL(planar_solve_threshold_ratio);
  SOLVIX_PRINT_INT(initial_trial_min_points);
  SOLVIX_PRINT_REAL(initial_inclusion_test_ratio);
  SOLVIX_PRINT_INT(initial_search2_framediff);
  SOLVIX_PRINT_INT(initial_search2_threshold);
  SOLVIX_PRINT_REAL(outlier_depth_min);
  SOLVIX_PRINT_REAL(outlier_depth_max_ratio);
  SOLVIX_PRINT_INT(opt_keyframe_size);
  log_printf("\nDerived parameters\n");
  // A spacing of 1 together with thresholds of 0.000000 is what a block shows when
  // derive_reconstruction_parameters has not yet filled it.
  SOLVIX_PRINT_INT(keyframe_frequency);
  SOLVIX_PRINT_REAL(robust_sigma);
  SOLVIX_PRINT_REAL(twoview_ransac_threshold);
  SOLVIX_PRINT_REAL(twoview_ransac_threshold_planar);
  SOLVIX_PRINT_REAL(keyframe_ransac_threshold);
  SOLVIX_PRINT_REAL(twoview_outlier_threshold);
  SOLVIX_PRINT_REAL(nview_outlier_threshold);
  SOLVIX_PRINT_REAL(initial_optimistic_threshold);
  // From here through adaptive_keyframing the values are base fields that
  // derive_reconstruction_parameters neither reads nor writes, so they show their defaults or what
  // a caller stored, despite the heading above them.
  SOLVIX_PRINT_REAL(reoptimize_after_reclaim_ratio);
  SOLVIX_PRINT_REAL(self_calib_reprojection_error_ratio);
  SOLVIX_PRINT_REAL(self_calib_reprojection_count_ratio);
  SOLVIX_PRINT_REAL(keyframe_skip_ratio);
  SOLVIX_PRINT_INT(keyframe_conservative_size);
  SOLVIX_PRINT_INT(keyframe_euclidean_camera_size);
  SOLVIX_PRINT_INT(adaptive_keyframing);
  SOLVIX_PRINT_REAL(rotation_solve_threshold);
  SOLVIX_PRINT_REAL(planar_solve_threshold);
#undef SOLVIX_PRINT_INT
#undef SOLVIX_PRINT_REAL
}

}  // namespace solvix
