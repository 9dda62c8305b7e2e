/*
 * Adapts the RANSAC estimators, the linear solver and the bundle adjusters to one plain contract:
 * a bool for success, with results copied out only after the success check. The structs hold no
 * data, and each call builds its own estimator, solver or adjuster on the stack. Only the random
 * generator, passed by reference, carries state from one estimate to the next. The projective
 * estimate also hands out inlier flags, the form in which refit takes its selection.
 */
#include "solvix/reconstruction/twoview_parts.h"

#include <algorithm>

#include "solvix/math/masked_iterator.h"
#include "solvix/math/ransac.h"
#include "solvix/optim/sba_adjusters.h"
#include "solvix/twoview/e_matrix_est_5point_ransac.h"
#include "solvix/twoview/fundamental_matrix_est_7point.h"
#include "solvix/twoview/fundamental_matrix_est_linear.h"

namespace solvix {

bool calibrated_twoview_parts::estimate(std::uint64_t n, const double* x1, const double* x2,
                                        const camera_intrinsics& k1,
                                        const camera_intrinsics& k2, double threshold,
                                        std::uint64_t max_trials, double confidence,
                                        std::mt19937& rng, double* e) {
  // The search runs during construction; afterwards the object is only asked for its status and
  // model.
  const e_matrix_est_5point_ransac ransac(n, make_correspondence_columns(x1, x2), k1, k2,
                                          threshold, max_trials, confidence, rng);
  if (ransac.status() != ransac_status::success) return false;
  for (int i = 0; i < 9; ++i) e[i] = ransac.e()[i];
  return true;
}

bool calibrated_twoview_parts::adjust(const optim::twoview_sba_points& points,
                                      const shared_intrinsics& shared,
                                      optim::sba_calibrated_camera* cameras,
                                      std::uint64_t max_iterations,
                                      const std::int32_t* log_level,
                                      const boost::function<void()>& progress) {
  optim::calibrated_bundle_adjuster adjuster;
  optim::solve_twoview_calibrated(adjuster, points, shared, cameras, true, max_iterations,
                                  log_level, progress);
  // The refined cameras live in the adjuster, which ends with this function, so they are copied
  // back here. The check comes first so that a failed solve does not replace the start cameras
  // with its own.
  if (adjuster.error_flag) return false;
  cameras[0] = adjuster.cameras[0];
  cameras[1] = adjuster.cameras[1];
  return true;
}

bool projective_twoview_parts::estimate(std::uint64_t n, const double* x1, const double* x2,
                                        double aspect1, double aspect2, double threshold,
                                        std::uint64_t max_trials, double confidence,
                                        std::mt19937& rng, double* f,
                                        std::vector<std::uint32_t>& inliers) {
  const fundamental_matrix_est_7point_ransac ransac(n, make_correspondence_columns(x1, x2),
                                                    aspect1, aspect2, threshold, max_trials,
                                                    confidence, rng);
  if (ransac.status() != ransac_status::success) return false;
  for (int i = 0; i < 9; ++i) f[i] = ransac.f()[i];
  // Copied because the result belongs to the local ransac object; the vector is replaced whole,
  // whatever size it had before.
  inliers = ransac.result().inliers;
  return true;
}

bool projective_twoview_parts::refit(std::uint64_t n, const double* x1, const double* x2,
                                     const std::uint32_t* flags, double aspect1, double aspect2,
                                     double* f) {
  // k has to agree with the number of pairs the masked iterators deliver. With flags 1 0 1 1, k is
  // 3 and pairs 0, 2 and 3 go into the fit.
  const std::uint64_t k = static_cast<std::uint64_t>(std::count(flags, flags + n, 1u));
  fundamental_matrix_est_linear linear;
  // Both views are masked by the same flags, which keeps their points matched after the outliers
  // are skipped. The coordinate ranges end at 2n and the flag range at n because a point has two
  // doubles but one flag.
  linear.solve(k, masked_iterator(x1, x1 + 2 * n, flags, flags + n),
               masked_iterator(x2, x2 + 2 * n, flags, flags + n), aspect1, aspect2);
  if (linear.status != 0) return false;
  for (int i = 0; i < 9; ++i) f[i] = linear.f[i];
  return true;
}

bool projective_twoview_parts::adjust(const optim::twoview_sba_points& points,
                                      optim::sba_projective_camera* cameras,
                                      std::uint64_t max_iterations,
                                      const std::int32_t* log_level,
                                      const boost::function<void()>& progress) {
  optim::projective_bundle_adjuster adjuster;
  optim::solve_twoview_projective(adjuster, points, cameras, true, max_iterations, log_level,
                                  progress);
  if (adjuster.error_flag) return false;
  // This adjuster wraps each camera in an entry of its own, so just the camera member is taken
  // back, again only past the error check.
  cameras[0] = adjuster.cameras[0].camera;
  cameras[1] = adjuster.cameras[1].camera;
  return true;
}

}  // namespace solvix
