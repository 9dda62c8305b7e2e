/*
 * Binds the two-view templates to the real estimators and adjusters, giving one ordinary function
 * for the calibrated case and one for the projective. Both pass their arguments on in unchanged
 * order behind a matching parts object and return the template's status as it comes. Their
 * signatures are identical, so a caller can choose between them through a function pointer; a
 * change to one parameter list has to be made in both.
 */
#include "solvix/reconstruction/twoview_reconstruction.h"

#include "solvix/reconstruction/twoview_parts.h"
#include "solvix/reconstruction/twoview_reconstruction_impl.h"

namespace solvix {

twoview_status twoview_reconstruction_calibrated(
    double* R1, double* t1, double* R2, double* t2, std::uint32_t* flags, double* points,
    std::uint64_t n, const double* x1, const double* x2, double focal1, double cx1, double cy1,
    double aspect1, double focal2, double cx2, double cy2, double aspect2,
    double ransac_threshold, double ransac_confidence, std::uint64_t ransac_max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::mt19937& rng, const boost::function<void()>& progress) {
  // The parts object has no members, so a fresh one per call costs nothing and keeps nothing
  // between calls.
  calibrated_twoview_parts parts;
  return detail::twoview_reconstruction_calibrated_with(
      parts, R1, t1, R2, t2, flags, points, n, x1, x2, focal1, cx1, cy1, aspect1, focal2, cx2,
      cy2, aspect2, ransac_threshold, ransac_confidence, ransac_max_trials, outlier_threshold,
      max_iterations, max_cycles, log_level, rng, progress);
}

twoview_status twoview_reconstruction_projective(
    double* M1, double* m1, double* M2, double* m2, std::uint32_t* flags, double* points,
    std::uint64_t n, const double* x1, const double* x2, double focal1, double cx1, double cy1,
    double aspect1, double focal2, double cx2, double cy2, double aspect2,
    double ransac_threshold, double ransac_confidence, std::uint64_t ransac_max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::mt19937& rng, const boost::function<void()>& progress) {
  projective_twoview_parts parts;
  // M2 is a general 3x3 block here, not a rotation, so the caller must keep track of which variant
  // filled its arrays.
  return detail::twoview_reconstruction_projective_with(
      parts, M1, m1, M2, m2, flags, points, n, x1, x2, focal1, cx1, cy1, aspect1, focal2, cx2,
      cy2, aspect2, ransac_threshold, ransac_confidence, ransac_max_trials, outlier_threshold,
      max_iterations, max_cycles, log_level, rng, progress);
}

}  // namespace solvix
