/*
 * Scores one keyframe pair by handing each argument on unchanged to
 * detail::rotation_pair_initialization_with, preceded by a default-built detail::pair_eval_stages.
 */
#include "solvix/reconstruction/rotation_pair_initialization.h"

#include "solvix/reconstruction/initial_pair_evaluation.h"

namespace solvix {

pair_score rotation_pair_initialization(
    std::uint64_t frame_a, std::uint64_t frame_b, std::uint32_t intrinsic_mode,
    const camera_intrinsics& view_a, const camera_intrinsics& view_b,
    const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, double ransac_threshold,
    double confidence, std::uint64_t max_trials, double outlier_threshold,
    std::uint64_t max_iterations, std::uint32_t log_level, std::uint64_t min_points,
    std::mt19937& rng, const boost::function<void()>& progress) {
  // The stages object is a temporary built anew on each call, so it carries nothing from one pair
  // to the next; a change to the scoring itself belongs in the callee.
  return detail::rotation_pair_initialization_with(
      detail::pair_eval_stages{}, frame_a, frame_b, intrinsic_mode, view_a, view_b, segments,
      segments_end, grid, grid_columns, ransac_threshold, confidence, max_trials,
      outlier_threshold, max_iterations, log_level, min_points, rng, progress);
}

}  // namespace solvix
