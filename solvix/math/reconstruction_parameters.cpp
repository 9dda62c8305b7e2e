/*
 * Turns a frame rate and an image size into the derived fields of a parameter block. The rate is
 * checked before the first write, then a clamped helper gives the keyframe spacing and the
 * diagonal scales each ratio into its pixel threshold, so ratios changed later need another call.
 */
#include "solvix/math/reconstruction_parameters.h"

#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

// Adding 0.5 and truncating rounds to nearest: 25 fps gives 12.5 + 0.5 = 13, or 25 when
// rotation_only.
std::uint64_t keyframe_spacing(double frame_rate, bool rotation_only) {
  const double spacing = rotation_only ? frame_rate + 0.5 : frame_rate * 0.5 + 0.5;
  if (!(spacing >= 1.0)) return 1;
  // Converting a double of 2^64 or more to uint64_t is undefined, so the spacing saturates first.
  if (spacing >= 18446744073709551616.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(spacing);
}

}  // namespace

void derive_reconstruction_parameters(reconstruction_parameters& p, std::int64_t width,
                                      std::int64_t height, double frame_rate,
                                      std::uint32_t algo_mode) {
  if (!std::isfinite(frame_rate) || !(frame_rate > 0.0))
    throw std::invalid_argument("derive_reconstruction_parameters(): the frame rate must be positive and finite");
  const std::int64_t squares = width * width + height * height;
  // For 1920 x 1080, d is about 2202.9, so a ratio of 0.005 becomes about 11 pixels.
  const double d = std::sqrt(static_cast<double>(squares));
  p.keyframe_frequency = keyframe_spacing(frame_rate, algo_mode == 3);
  p.robust_sigma = p.robust_sigma_ratio * d;
  p.planar_robust_sigma = p.planar_robust_sigma_ratio * d;
  p.twoview_ransac_threshold = p.twoview_ransac_ratio * d;
  p.twoview_ransac_threshold_planar = p.twoview_ransac_ratio_planar * d;
  p.keyframe_ransac_threshold = p.keyframe_ransac_ratio * d;
  p.twoview_outlier_threshold = p.twoview_outlier_ratio * d;
  p.nview_outlier_threshold = p.nview_outlier_ratio * d;
  p.planar_outlier_threshold = p.planar_outlier_ratio * d;
  p.initial_optimistic_threshold = p.initial_optimistic_threshold_ratio * d;
  p.rotation_solve_threshold = p.rotation_solve_threshold_ratio * d;
  p.planar_solve_threshold = p.planar_solve_threshold_ratio * d;
}

}  // namespace solvix
