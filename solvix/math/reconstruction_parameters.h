// The tuning block of a camera solve. Pixel thresholds are relative: each
// "_ratio" base field is a fraction of the image diagonal, turned into pixels
// in a derived field by derive_reconstruction_parameters before the solve.
#pragma once

#include <cstdint>

namespace solvix {

struct reconstruction_parameters {
  // Base fields. Log levels: a lower value prints more.
  std::uint32_t lm_log_status = 1;       // every Levenberg-Marquardt optimiser and adjuster
  std::uint32_t trial_log_status = 3;    // initial-pair evaluation
  std::uint32_t reclaim_log_status = 3;  // 3D outlier reclaiming and the planar 2D reclaim
  std::uint64_t trajectory_min_duration = 5;  // frames; shorter tracks are dropped before a solve
  std::uint64_t ransac_max_trials = 1000;     // every RANSAC search
  std::uint64_t keyframe_max_iterations = 20;
  std::uint64_t nonkeyframe_max_iterations = 20;
  std::uint64_t twoview_sba_max_iterations = 20;
  std::uint64_t twoview_sba_loop_max_iterations = 20;
  std::uint64_t nview_projective_sba_max_iterations = 20;
  std::uint64_t nview_euclidean_sba_max_iterations = 20;
  std::uint64_t nview_euclidean_sba_self_calib_max_iterations = 500;
  std::uint64_t self_calib_cameras = 4;  // least frames of the 3D and automatic solves
  std::uint64_t self_calib_nonlinear_max_iterations = 20;
  std::uint64_t self_calib_adq_max_iterations = 1;
  std::uint64_t reclaim_3d_outlier_max_iterations = 10;
  std::uint64_t self_calib_post_sba_max_iterations = 10;
  std::uint64_t final_sba_max_iterations = 0;         // set from the effect's settings
  std::uint64_t opt_keyframe_sba_max_iterations = 1;  // set from the effect's settings
  double ransac_confidence = 0.995;
  double robust_sigma_ratio = 0.005;
  double planar_robust_sigma_ratio = 0.006;
  double ransac_ratio = 0.004;         // unused
  double ransac_ratio_planar = 0.004;  // unused
  double twoview_ransac_ratio = 0.004;
  double twoview_ransac_ratio_planar = 0.004;
  double keyframe_ransac_ratio = 0.004;
  double outlier_ratio = 0.005;        // unused
  double spare_outlier_ratio = 0.006;  // unused
  double twoview_outlier_ratio = 0.005;
  double nview_outlier_ratio = 0.005;
  double planar_outlier_ratio = 0.006;  // 2D outlier threshold of the rotation-only and planar solves
  double norm_threshold = 1000.0;       // passed on, never applied
  std::uint64_t initial_pair_full_threshold = 8;
  std::uint64_t initial_pair_half_threshold = 16;
  double initial_optimistic_threshold_ratio = 0.015;
  double reoptimize_after_reclaim_ratio = 0.05;
  double self_calib_reprojection_error_ratio = 10.0;
  double self_calib_reprojection_count_ratio = 0.9;
  double keyframe_skip_ratio = 0.95;
  std::uint64_t keyframe_conservative_size = 50;
  std::uint64_t keyframe_euclidean_camera_size = 10;  // unused
  std::uint32_t adaptive_keyframing = 1;
  double rotation_solve_threshold_ratio = 0.0035;
  double planar_solve_threshold_ratio = 0.0035;
  std::uint64_t initial_trial_min_points = 20;
  double initial_inclusion_test_ratio = 0.98;
  std::uint64_t initial_search2_framediff = 2;
  std::uint64_t initial_search2_threshold = 30;
  double outlier_depth_min = 0.001;
  double outlier_depth_max_ratio = 10.0;
  std::uint64_t opt_keyframe_size = 100;  // set from the effect's settings

  // Derived fields (pixels unless stated), set by
  // derive_reconstruction_parameters; until then spacing 1 and thresholds 0.
  std::uint64_t keyframe_frequency = 1;  // frames between keyframes, at least 1
  double robust_sigma = 0.0;
  double planar_robust_sigma = 0.0;
  double twoview_ransac_threshold = 0.0;
  double twoview_ransac_threshold_planar = 0.0;
  double keyframe_ransac_threshold = 0.0;
  double twoview_outlier_threshold = 0.0;
  double nview_outlier_threshold = 0.0;
  double planar_outlier_threshold = 0.0;
  double initial_optimistic_threshold = 0.0;
  double rotation_solve_threshold = 0.0;
  double planar_solve_threshold = 0.0;

  // Diagnostic dump to the vision log.
  void print() const;
};

// Fills the derived fields for an image of width x height pixels and a frame
// rate in frames per second. The diagonal is formed from W^2 + H^2 in 64-bit
// integers. The keyframe spacing is round(rate / 2), or round(rate) for the
// rotation-only solve (algo_mode 3), and never below one frame: a rate below
// one frame per second gives 1. A rate that is zero, negative or not finite
// throws std::invalid_argument ("derive_reconstruction_parameters(): the
// frame rate must be positive and finite") with the block untouched.
void derive_reconstruction_parameters(reconstruction_parameters& params, std::int64_t width,
                                      std::int64_t height, double frame_rate,
                                      std::uint32_t algo_mode);

}  // namespace solvix
