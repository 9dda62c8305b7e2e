// The two-view reconstructions over a parts policy (see twoview_parts.h).
// Included by the library's two instantiations and by tests with fake parts.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/optim/sba_calibrated_camera.h"
#include "solvix/optim/sba_projective_camera.h"
#include "solvix/reconstruction/adjustment_cycles.h"
#include "solvix/twoview/f_matrix_decompose_canonical.h"
#include "solvix/twoview/fundamental_from_cameras.h"

namespace solvix::detail {

inline constexpr std::uint32_t twoview_camera_model = camera_model_fixed;

// Inverts the pixel mapping in squared_reprojection, so the two must change together; focal and
// aspect must not be zero. With focal 1000 and cx 640, a pixel x of 1140 gives u = 500 / 1000 =
// 0.5.
inline void normalise(const camera_intrinsics& k, const double* pixel, double& u, double& v) {
  u = (pixel[0] - k.cx) / k.focal;
  v = (pixel[1] - k.cy) / (k.focal * k.aspect);
}

// Squared pixel distance of the observation from X seen by [M | m].
inline double squared_reprojection(const camera_intrinsics& k, const double* M, const double* m,
                                   const double* X, const double* pixel) {
  const double u = M[0] * X[0] + M[1] * X[1] + M[2] * X[2] + m[0];
  const double v = M[3] * X[0] + M[4] * X[1] + M[5] * X[2] + m[1];
  const double w = M[6] * X[0] + M[7] * X[1] + M[8] * X[2] + m[2];
  // A zero w gives an infinite or NaN distance, which fails the callers' comparison with a finite
  // threshold. A negative w cancels against the signs of u and v, so a small distance does not
  // show that the point lies in front of the camera.
  const double dx = k.focal * u / w + k.cx - pixel[0];
  const double dy = k.focal * k.aspect * v / w + k.cy - pixel[1];
  return dx * dx + dy * dy;
}

// The four poses of an essential matrix: (Ra, +-t) and the twisted (Rb, +-t).
enum class pose_candidate { A_minus, B_plus, B_minus, A_plus };

// The largest count wins; ties go to A-, then B+, then B-, then A+.
inline pose_candidate cheirality_winner(std::uint64_t a_plus, std::uint64_t a_minus,
                                        std::uint64_t b_plus, std::uint64_t b_minus) {
  // A_minus is also the result when all counts are zero. With a_plus 40, a_minus 2, b_plus 40 and
  // b_minus 0, B_plus takes over at 40 > 2 and A_plus then fails at 40 > 40.
  pose_candidate winner = pose_candidate::A_minus;
  std::uint64_t best = a_minus;
  if (b_plus > best) winner = pose_candidate::B_plus, best = b_plus;
  if (b_minus > best) winner = pose_candidate::B_minus, best = b_minus;
  if (a_plus > best) winner = pose_candidate::A_plus;
  return winner;
}

// Triangulates every correspondence with the cameras; flags those seen
// within the threshold in both views and stores their points.
template <class Triangulator>
void retriangulate_all(Triangulator& triangulator, const double* M1, const double* m1,
                       const double* M2, const double* m2, const double* F,
                       const double* e_right, const double* e_left, std::uint64_t n,
                       const double* x1, const double* x2, const camera_intrinsics& k1,
                       const camera_intrinsics& k2, double squared_threshold,
                       std::uint32_t* flags, double* points) {
  // Goes over all n correspondences, not just the flagged ones, so one dropped earlier can come
  // back once the cameras change. The cameras, F and the epipoles must belong together and use
  // normalised coordinates.
  for (std::uint64_t i = 0; i < n; ++i) {
    flags[i] = 0;
    double u1, v1, u2, v2;
    normalise(k1, x1 + 2 * i, u1, v1);
    normalise(k2, x2 + 2 * i, u2, v2);
    triangulator.solve(M1, m1, M2, m2, F, e_right, e_left, u1, v1, u2, v2);
    // The flag is already cleared, so leaving here rejects the correspondence. Its entry in points
    // keeps the old value, as it does when the distance test fails; readers have to go by the
    // flags.
    if (triangulator.error) continue;
    const double* X = triangulator.point;
    if (squared_reprojection(k1, M1, m1, X, x1 + 2 * i) < squared_threshold &&
        squared_reprojection(k2, M2, m2, X, x2 + 2 * i) < squared_threshold) {
      flags[i] = 1;
      for (int j = 0; j < 3; ++j) points[3 * i + j] = X[j];
    }
  }
}

// The point record of the flagged correspondences, in index order.
inline optim::twoview_sba_points flagged_points(std::uint64_t c, std::uint64_t n,
                                                const std::uint32_t* flags, const double* points,
                                                const double* x1, const double* x2) {
  optim::twoview_sba_points record;
  // c must equal the number of flags set to 1, since it sizes the block that the loop fills. The
  // block holds 3c point coordinates, then 2c pixel coordinates per view: for c = 2 that is 14
  // doubles, with p1 at 6 and p2 at 10.
  record.count = c;
  record.data.assign(7 * c, 0.0);
  double* X = record.data.data();
  double* p1 = X + 3 * c;
  double* p2 = p1 + 2 * c;
  for (std::uint64_t i = 0, k = 0; i < n; ++i) {
    if (flags[i] != 1) continue;
    for (int j = 0; j < 3; ++j) X[3 * k + j] = points[3 * i + j];
    for (int j = 0; j < 2; ++j) {
      p1[2 * k + j] = x1[2 * i + j];
      p2[2 * k + j] = x2[2 * i + j];
    }
    ++k;
  }
  return record;
}

// Triangulates once with the pose [Ra | t] taken from E, lets the points vote among the four poses
// and hands the winner to the adjustment cycles. The failure returns ahead of the triangulation
// loop leave the output arrays unwritten.
template <class Parts>
twoview_status twoview_reconstruction_calibrated_with(
    Parts& parts, double* R1, double* t1, double* R2, double* t2, std::uint32_t* flags,
    double* points, std::uint64_t n, const double* x1, const double* x2, double focal1,
    double cx1, double cy1, double aspect1, double focal2, double cx2, double cy2,
    double aspect2, double ransac_threshold, double ransac_confidence,
    std::uint64_t ransac_max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint64_t max_cycles, std::uint32_t log_level, std::mt19937& rng,
    const boost::function<void()>& progress) {
  static constexpr const char* function = "twoview_reconstruction_calibrated";
  const camera_intrinsics k1{focal1, cx1, cy1, aspect1}, k2{focal2, cx2, cy2, aspect2};
  double E[9];
  if (!parts.estimate(n, x1, x2, k1, k2, ransac_threshold, ransac_max_trials,
                      ransac_confidence, rng, E)) {
    log_printf("%s(): RANSAC solver failed.\n", function);
    return twoview_status::ransac_failed;
  }

  typename Parts::decomposition decomposition;
  typename Parts::epipole_solver epipoles;
  typename Parts::triangulator triangulator;
  decomposition.allocate();
  triangulator.allocate();
  // The order of these checks decides the status when several allocations fail: triangulator
  // first, then epipole solver, and the decomposition last although it was allocated first.
  if (triangulator.error) {
    log_printf("%s(): triangulate_solver_optimal allocation failed.\n", function);
    return twoview_status::triangulation_allocation_failed;
  }
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("%s(): f_matrix_epipole_solver allocation failed.\n", function);
    return twoview_status::epipole_allocation_failed;
  }
  if (decomposition.error) {
    log_printf("%s(): e_matrix_decompose allocation failed.\n", function);
    return twoview_status::decomposition_allocation_failed;
  }

  decomposition.solve(E);
  // A failed decomposition leaves its candidates unwritten; E's epipoles
  // would fail on the same SVD, so it takes their path.
  if (!decomposition.error) epipoles.solve(E, 2);
  if (decomposition.error || epipoles.error) {
    log_printf("%s(): f_matrix_epipole_solver solver failed.\n", function);
    return twoview_status::epipoles_failed;
  }
  const double* Ra = decomposition.rotation_a;
  const double* Rb = decomposition.rotation_b;
  const double* t = decomposition.translation;
  const double* q = decomposition.twist;
  static constexpr double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static constexpr double zero[3] = {0, 0, 0};
  // Squared to match squared_reprojection. An outlier_threshold of 2 gives T = 4: an error of (1,
  // 1) pixels has 2 < 4 and passes, while (2, 0) has exactly 4 and fails.
  const double T = outlier_threshold * outlier_threshold;

  // One triangulation serves all four poses. Changing the pose multiplies a point's camera
  // coordinates by one factor per view, which cancels in the division by w, so the pixel test made
  // with [Ra | t] holds for the others too.
  for (std::uint64_t i = 0; i < n; ++i) {
    flags[i] = 0;
    double u1, v1, u2, v2;
    normalise(k1, x1 + 2 * i, u1, v1);
    normalise(k2, x2 + 2 * i, u2, v2);
    triangulator.solve(I, zero, Ra, t, E, epipoles.right_epipole, epipoles.left_epipole, u1, v1,
                       u2, v2);
    if (triangulator.error) continue;
    const double* X = triangulator.point;
    for (int j = 0; j < 3; ++j) points[3 * i + j] = X[j];
    if (squared_reprojection(k1, I, zero, X, x1 + 2 * i) < T &&
        squared_reprojection(k2, Ra, t, X, x2 + 2 * i) < T)
      flags[i] = 1;
  }

  // Cheirality: the four candidates differ by the sign of t and the twist
  // X -> X / -(2 q.X + 1); a point must lie a baseline in front of (or
  // behind) both cameras to vote.
  std::uint64_t a_plus = 0, a_minus = 0, b_plus = 0, b_minus = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (flags[i] != 1) continue;
    const double* X = points + 3 * i;
    // z1 and z2 are the depths under [Ra | t], z1b and z2b those under [Rb | t]; the minus poses
    // negate both. For z1 = 4, z2 = -6 and s = -2, z1b = 2 and z2b = 3, a vote for B_plus. The
    // opposite signs of s let a point vote for at most one pose.
    const double z1 = X[2];
    const double z2 = Ra[6] * X[0] + Ra[7] * X[1] + Ra[8] * X[2] + t[2];
    const double s = 2.0 * (q[0] * X[0] + q[1] * X[1] + q[2] * X[2]) + 1.0;
    const double z1b = z1 / -s, z2b = z2 / s;
    // A point with a depth between -1 and 1 under a pose does not vote for it, but keeps its flag:
    // the vote selects a pose and removes no points.
    a_plus += z1 >= 1.0 && z2 >= 1.0;
    a_minus += z1 <= -1.0 && z2 <= -1.0;
    b_plus += z1b >= 1.0 && z2b >= 1.0;
    b_minus += z1b <= -1.0 && z2b <= -1.0;
  }
  const pose_candidate winner = cheirality_winner(a_plus, a_minus, b_plus, b_minus);

  for (int j = 0; j < 9; ++j) R1[j] = I[j];
  for (int j = 0; j < 3; ++j) t1[j] = 0.0;
  using enum pose_candidate;
  const double* R = winner == A_minus || winner == A_plus ? Ra : Rb;
  const double sign = winner == A_minus || winner == B_minus ? -1.0 : 1.0;
  for (int j = 0; j < 9; ++j) R2[j] = R[j];
  for (int j = 0; j < 3; ++j) t2[j] = sign * t[j];
  // Moves the points into the frame of the winning pose with the factors used in the vote;
  // otherwise they would not fit R2 and t2 in the first adjustment. With q = (1, 0, 0) and X =
  // (-1.5, 0, 4), s is -2, so B_plus scales by 0.5 to (-0.75, 0, 2).
  for (std::uint64_t i = 0; i < n; ++i) {
    double* X = points + 3 * i;
    double scale = 1.0;
    if (winner == A_minus) {
      scale = -1.0;
    } else if (winner != A_plus) {
      const double s = 2.0 * (q[0] * X[0] + q[1] * X[1] + q[2] * X[2]) + 1.0;
      scale = winner == B_plus ? 1.0 / -s : 1.0 / s;
    }
    for (int j = 0; j < 3; ++j) X[j] *= scale;
    // A point on the twist's plane goes to infinity; it must not reach the
    // adjuster.
    if (flags[i] == 1 && !(std::isfinite(X[0]) && std::isfinite(X[1]) && std::isfinite(X[2])))
      flags[i] = 0;
  }

  const std::int32_t level = static_cast<std::int32_t>(log_level);
  const shared_intrinsics shared{k1, twoview_camera_model};
  double F[9] = {};
  // Refines the cameras from the flagged points. On failure it returns before the copies, so R1,
  // t1, R2 and t2 keep their last values. The adjusted points are not read back; retriangulate
  // computes new ones from the new cameras.
  auto adjust = [&](std::uint64_t c) {
    const optim::twoview_sba_points record = flagged_points(c, n, flags, points, x1, x2);
    optim::sba_calibrated_camera cameras[2] = {
        optim::sba_calibrated_camera(R1, t1, k1, twoview_camera_model, 0),
        optim::sba_calibrated_camera(R2, t2, k2, twoview_camera_model, 1)};
    if (!parts.adjust(record, shared, cameras, max_iterations, &level, progress)) return false;
    for (int j = 0; j < 9; ++j) R1[j] = cameras[0].rotation[j], R2[j] = cameras[1].rotation[j];
    for (int j = 0; j < 3; ++j)
      t1[j] = cameras[0].translation[j], t2[j] = cameras[1].translation[j];
    return true;
  };
  // Once the cameras have been adjusted, E no longer matches them, so F and its epipoles are
  // rebuilt first. A failed epipole solve returns with flags and points as they were.
  auto retriangulate = [&] {
    fundamental_from_cameras(R1, t1, R2, t2, F);
    epipoles.solve(F, 2);
    if (epipoles.error) return false;
    retriangulate_all(triangulator, R1, t1, R2, t2, F, epipoles.right_epipole,
                      epipoles.left_epipole, n, x1, x2, k1, k2, T, flags, points);
    return true;
  };
  return adjustment_cycles(function, flags, n, max_cycles, adjust, retriangulate);
}

// Follows the calibrated path with general 3x3 camera matrices, starting from an F in pixel
// coordinates. There is no vote between poses, because the canonical pair is the only candidate.
template <class Parts>
twoview_status twoview_reconstruction_projective_with(
    Parts& parts, double* M1, double* m1, double* M2, double* m2, std::uint32_t* flags,
    double* points, std::uint64_t n, const double* x1, const double* x2, double focal1,
    double cx1, double cy1, double aspect1, double focal2, double cx2, double cy2,
    double aspect2, double ransac_threshold, double ransac_confidence,
    std::uint64_t ransac_max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint64_t max_cycles, std::uint32_t log_level, std::mt19937& rng,
    const boost::function<void()>& progress) {
  static constexpr const char* function = "twoview_reconstruction_projective";
  const camera_intrinsics k1{focal1, cx1, cy1, aspect1}, k2{focal2, cx2, cy2, aspect2};
  double F[9];
  // estimate has to leave n entries here, as the triangulation loop below indexes the mask up to
  // n.
  std::vector<std::uint32_t> inliers;
  if (!parts.estimate(n, x1, x2, aspect1, aspect2, ransac_threshold, ransac_max_trials,
                      ransac_confidence, rng, F, inliers)) {
    log_printf("%s(): RANSAC solver failed.\n", function);
    return twoview_status::ransac_failed;
  }
  if (!parts.refit(n, x1, x2, inliers.data(), aspect1, aspect2, F)) {
    log_printf("%s(): Linear solver failed.\n", function);
    return twoview_status::linear_fit_failed;
  }

  typename Parts::canonical canonical;
  typename Parts::triangulator triangulator;
  typename Parts::epipole_solver epipoles;
  canonical.epipoles.allocate();
  if (canonical.epipoles.error || canonical.failed) {
    log_printf("%s(): f_matrix_decompose_canonical allocation failed.\n", function);
    return twoview_status::decomposition_allocation_failed;
  }
  triangulator.allocate();
  if (triangulator.error) {
    log_printf("%s(): triangulate_solver_optimal allocation failed.\n", function);
    return twoview_status::triangulation_allocation_failed;
  }
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("%s(): f_matrix_epipole_solver allocation failed.\n", function);
    return twoview_status::epipole_allocation_failed;
  }

  // Fn = K2^T F K1 relates normalised coordinates.
  const double K1[9] = {focal1, 0, cx1, 0, focal1 * aspect1, cy1, 0, 0, 1};
  const double K2[9] = {focal2, 0, cx2, 0, focal2 * aspect2, cy2, 0, 0, 1};
  double FK1[9], Fn[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0.0;
      for (int j = 0; j < 3; ++j) s += F[3 * r + j] * K1[3 * j + c];
      FK1[3 * r + c] = s;
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0.0;
      // K2 is indexed with row and column exchanged, which gives the transpose. Pixels are K times
      // normalised coordinates, so F has to absorb one K on each side.
      for (int j = 0; j < 3; ++j) s += K2[3 * j + r] * FK1[3 * j + c];
      Fn[3 * r + c] = s;
    }

  // The intrinsics are already multiplied into Fn, so default calibrations are passed; the real
  // ones would be applied twice.
  canonical.solve(Fn, upper_calibration{}, upper_calibration{});
  if (canonical.failed) {
    log_printf("%s(): f_matrix_decompose_canonical solver failed.\n", function);
    return twoview_status::canonical_pair_failed;
  }
  // The cameras are written before the epipole check, so an epipoles_failed return leaves the
  // canonical pair in them, with flags and points untouched.
  for (int j = 0; j < 9; ++j) M1[j] = canonical.m1[j], M2[j] = canonical.m2[j];
  for (int j = 0; j < 3; ++j) m1[j] = canonical.t1[j], m2[j] = canonical.t2[j];
  epipoles.solve(Fn, 2);
  if (epipoles.error) {
    log_printf("%s(): f_matrix_epipole_solver solver failed.\n", function);
    return twoview_status::epipoles_failed;
  }

  for (std::uint64_t i = 0; i < n; ++i) {
    // The first adjustment gets RANSAC inliers without a pixel threshold. The threshold comes in
    // with retriangulate, which looks at all n again and can admit correspondences that RANSAC
    // refused.
    const bool ransac_inlier = inliers[i] != 0;
    flags[i] = 0;
    if (!ransac_inlier) continue;
    double u1, v1, u2, v2;
    normalise(k1, x1 + 2 * i, u1, v1);
    normalise(k2, x2 + 2 * i, u2, v2);
    triangulator.solve(M1, m1, M2, m2, Fn, epipoles.right_epipole, epipoles.left_epipole, u1,
                       v1, u2, v2);
    if (triangulator.error) continue;
    flags[i] = 1;
    for (int j = 0; j < 3; ++j) points[3 * i + j] = triangulator.point[j];
  }

  const std::int32_t level = static_cast<std::int32_t>(log_level);
  const double T = outlier_threshold * outlier_threshold;
  const double i1[4] = {focal1, cx1, cy1, aspect1}, i2[4] = {focal2, cx2, cy2, aspect2};
  double Fc[9] = {};
  // Both cameras are copied back, so the first need not stay as the canonical solver left it. A
  // false return keeps the previous pair.
  auto adjust = [&](std::uint64_t c) {
    const optim::twoview_sba_points record = flagged_points(c, n, flags, points, x1, x2);
    optim::sba_projective_camera cameras[2] = {optim::sba_projective_camera(i1, M1, m1, 0),
                                               optim::sba_projective_camera(i2, M2, m2, 1)};
    if (!parts.adjust(record, cameras, max_iterations, &level, progress)) return false;
    for (int j = 0; j < 9; ++j) M1[j] = cameras[0].M[j], M2[j] = cameras[1].M[j];
    for (int j = 0; j < 3; ++j) m1[j] = cameras[0].t[j], m2[j] = cameras[1].t[j];
    return true;
  };
  auto retriangulate = [&] {
    // The cameras act on normalised coordinates, so Fc does too and fits the normalised
    // observations given to the triangulator.
    fundamental_from_cameras(M1, m1, M2, m2, Fc);
    epipoles.solve(Fc, 2);
    if (epipoles.error) return false;
    retriangulate_all(triangulator, M1, m1, M2, m2, Fc, epipoles.right_epipole,
                      epipoles.left_epipole, n, x1, x2, k1, k2, T, flags, points);
    return true;
  };
  return adjustment_cycles(function, flags, n, max_cycles, adjust, retriangulate);
}

}  // namespace solvix::detail
