/*
 * Searches for one plane p and one focal factor, common to all cameras, that turn the normalised
 * cameras into scaled rotations. solve brings the cameras into the frame of camera r0, derives two
 * candidate planes from camera r1, runs the optimizer from each and keeps the better result. The
 * winning unknowns are then turned into metric poses with a unit distance between the two
 * references, and into the matching point transform. self_calibration_nonlinear starts from a
 * factor of 1 and changes the reconstruction only after everything has been checked.
 */
#include "solvix/reconstruction/self_calibration/self_calibration_nonlinear.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"
#include "solvix/math/sum_of_squares.h"
#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

// The inverse of a 3x3 block as its adjugate over its determinant; false
// when the determinant is zero or not finite.
bool invert3(const double* m, double* inverse) {
  // These cofactors serve twice, for the determinant and as the first column of the inverse. The
  // output must not overlap m, whose entries are still read after the first results are written.
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
               c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  // Only an exact zero or a non-finite value is refused; a nearly singular block passes, and its
  // large entries are left to later finiteness checks.
  if (det == 0.0 || !std::isfinite(det)) return false;
  inverse[0] = c00 / det;
  inverse[1] = (m[2] * m[7] - m[1] * m[8]) / det;
  inverse[2] = (m[1] * m[5] - m[2] * m[4]) / det;
  inverse[3] = c01 / det;
  inverse[4] = (m[0] * m[8] - m[2] * m[6]) / det;
  inverse[5] = (m[2] * m[3] - m[0] * m[5]) / det;
  inverse[6] = c02 / det;
  inverse[7] = (m[1] * m[6] - m[0] * m[7]) / det;
  inverse[8] = (m[0] * m[4] - m[1] * m[3]) / det;
  return true;
}

// Expects a unit quaternion with w first; (1, 0, 0, 0) gives the identity. At any other length the
// matrix would not be a rotation, so the caller normalises.
void quaternion_rotation(double w, double x, double y, double z, double* R) {
  R[0] = 1.0 - 2.0 * (y * y + z * z);
  R[1] = 2.0 * (x * y - w * z);
  R[2] = 2.0 * (x * z + w * y);
  R[3] = 2.0 * (x * y + w * z);
  R[4] = 1.0 - 2.0 * (x * x + z * z);
  R[5] = 2.0 * (y * z - w * x);
  R[6] = 2.0 * (x * z - w * y);
  R[7] = 2.0 * (y * z + w * x);
  R[8] = 1.0 - 2.0 * (x * x + y * y);
}

}  // namespace

int choose_self_calibration_run(const self_calibration_run& first,
                                const self_calibration_run& second) {
  // A run counts when its numbers are finite and the optimizer stopped normally.
  const bool first_counts = first.usable && first.succeeded;
  const bool second_counts = second.usable && second.succeeded;
  if (!first_counts && !second_counts) return -1;
  // The second run must count here, or the line above would have returned.
  if (!first.usable) return 1;
  // The first, even a failed one, wins unless the second succeeded lower.
  return second_counts && second.sum < first.sum ? 1 : 0;
}

bool initial_plane_candidates(const double* A1, const double* a1, double reference_focal,
                              double second_focal, double* first_start, double* second_start) {
  // u is K_s^-1 a1, the direction along which the plane p can alter the second camera's block.
  const double u[3] = {a1[0] / second_focal, a1[1] / second_focal, a1[2]};
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(nu > 0.0) || !std::isfinite(nu)) return false;
  // The unnormalised quaternion that turns u onto the first axis: w is |u|^2 + |u| u_x, and the
  // rest is the cross product of u with (nu, 0, 0). For u = (0, 0, 1) it is (1, 0, 1, 0), a
  // quarter turn about y.
  double q[4] = {nu * nu + nu * u[0], 0.0, nu * u[2], -nu * u[1]};
  const double q_norm = std::sqrt(q[0] * q[0] + q[2] * q[2] + q[3] * q[3]);
  // The norm vanishes when u points along the negative first axis: u = (-2, 0, 0) gives 4 - 4 = 0
  // and no axis, and the function returns false.
  if (!(q_norm > 0.0) || !std::isfinite(q_norm)) return false;
  for (double& e : q) e /= q_norm;
  double Ru[9];
  quaternion_rotation(q[0], q[1], q[2], q[3], Ru);

  // C = K_s^-1 A1 K_r, then B = R_u C.
  double C[9], B[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      C[3 * r + c] = A1[3 * r + c] * (r < 2 ? 1.0 / second_focal : 1.0) *
                     (c < 2 ? reference_focal : 1.0);
  // After this turn p only enters the first row, as b1 + nu p. Rows b2 and b3 are fixed by the
  // cameras and the focals.
  mat3_mul(Ru, C, B, 0.0);
  const double* b1 = B;
  const double* b2 = B + 3;
  const double* b3 = B + 6;
  const double l3 = std::sqrt(b3[0] * b3[0] + b3[1] * b3[1] + b3[2] * b3[2]);
  if (!(l3 > 0.0) || !std::isfinite(l3)) return false;
  // In a scaled rotation the first row is the cross product of the other two divided by the scale,
  // whose size is the length of b3. The sign of the scale is unknown, so both c and -c are solved
  // for p, giving the two starts.
  const double c[3] = {(b2[1] * b3[2] - b2[2] * b3[1]) / l3, (b2[2] * b3[0] - b2[0] * b3[2]) / l3,
                       (b2[0] * b3[1] - b2[1] * b3[0]) / l3};
  for (int k = 0; k < 3; ++k) {
    first_start[k] = (c[k] - b1[k]) / nu;
    second_start[k] = (-c[k] - b1[k]) / nu;
  }
  return all_finite(first_start, 3) && all_finite(second_start, 3);
}

bool initial_cameras(const self_calib_lm3& problem, const double* p, double start_focal,
                     double* x) {
  std::copy(p, p + 3, x);
  x[3] = start_focal;
  const std::uint64_t n = problem.camera_count();
  double* block = x + 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Skipped without moving block, so the layout matches the one compute_cost reads.
    if (i == problem.reference_camera) continue;
    const double* A = problem.projective_cameras.data() + 12 * i;
    double M[9], K[6], R[9], t[3], lambda = 0.0;
    upgraded_camera_block(A, A + 9, p, start_focal, M);
    if (!all_finite(M, 9)) return false;
    rq_decompose_camera(M, A + 9, K, R, t, lambda);
    if (lambda == 0.0 || !std::isfinite(lambda) || !all_finite(R, 9)) return false;
    // The residual compares s M with a rotation, so the scale starts as the reciprocal of the
    // factor the decomposition found. K and t are discarded here: the model has a single focal,
    // and its translations follow from the scale.
    block[0] = 1.0 / lambda;
    inverse_rodrigues(R, block + 1);
    block += 4;
  }
  // Any false return may leave x partly filled, so the caller must not start a run from it.
  return all_finite(x, 4 * n);
}

bool metric_cameras_from_unknowns(std::uint64_t n, const double* cameras, double focal,
                                  std::uint64_t r0, std::uint64_t r1, const double* x,
                                  double* metric, double& sigma) {
  const double* block = x + 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    double* R = metric + 12 * i;
    double* t = R + 9;
    if (i == r0) {
      // The reference has no unknowns; its pose is the identity by construction.
      const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      std::copy(identity, identity + 9, R);
      t[0] = t[1] = t[2] = 0.0;
      continue;
    }
    const double* a = cameras + 12 * i + 9;
    rodrigues(block + 1, R);
    // The translation is s K^-1 a, so the first two components are divided by the focal and the
    // third is not.
    t[0] = block[0] * a[0] / focal;
    t[1] = block[0] * a[1] / focal;
    t[2] = block[0] * a[2];
    block += 4;
  }
  const double* t1 = metric + 12 * r1 + 9;
  // sigma is the distance from r0, which sits at the origin, to r1. It is zero when both indices
  // name the same camera, and the function then returns false.
  sigma = std::sqrt(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]);
  if (!(sigma > 0.0) || !std::isfinite(sigma)) return false;
  // The zero translation of r0 is unaffected by the division.
  for (std::uint64_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) metric[12 * i + 9 + k] /= sigma;
  return all_finite(metric, 12 * n);
}

void self_calib_lm3::solve(std::uint64_t n, const std::array<double, 9>* const* blocks,
                           const std::array<double, 3>* const* vectors, double start_focal,
                           std::uint64_t r0, std::uint64_t r1, std::uint64_t max_iterations,
                           std::uint32_t level, const boost::function<void()>& callback) {
  failed = false;
  reference_camera = r0;
  log_level = level;
  progress = callback;
  // Must come before the copies: it sizes and zero-fills the vectors, and camera_count() depends
  // on it.
  allocate(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::copy(blocks[i]->begin(), blocks[i]->end(), projective_cameras.begin() + 12 * i);
    std::copy(vectors[i]->begin(), vectors[i]->end(), projective_cameras.begin() + 12 * i + 9);
  }

  // Every other camera times T0 = [[A0^-1, -A0^-1 a0], [0, 1]], which takes
  // the reference camera to [I | 0]; the reference record stays as gathered.
  const double* A0 = projective_cameras.data() + 12 * r0;
  // A0 and a0 point into projective_cameras. Their record is skipped below because the point
  // transform at the end needs the original values.
  const double* a0 = A0 + 9;
  double A[9];
  if (!invert3(A0, A)) {
    failed = true;
    return;
  }
  // b is -A0^-1 a0, the last column of T0. Each camera becomes [Ai A0^-1 | Ai b + ai].
  const double b[3] = {-(A[0] * a0[0] + A[1] * a0[1] + A[2] * a0[2]),
                       -(A[3] * a0[0] + A[4] * a0[1] + A[5] * a0[2]),
                       -(A[6] * a0[0] + A[7] * a0[1] + A[8] * a0[2])};
  double second_scale = 0.0;  // the size of what the second reference's vector is made of
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == r0) continue;
    double* Ai = projective_cameras.data() + 12 * i;
    double* ai = Ai + 9;
    double Ab[3];
    // Has to use Ai before the product below replaces it.
    for (int r = 0; r < 3; ++r) Ab[r] = Ai[3 * r] * b[0] + Ai[3 * r + 1] * b[1] + Ai[3 * r + 2] * b[2];
    // The new vector is a sum that may cancel, so the test after the loop measures it against the
    // size of its two terms instead of an absolute limit.
    if (i == r1) second_scale = std::hypot(Ab[0], Ab[1], Ab[2]) + std::hypot(ai[0], ai[1], ai[2]);
    for (int r = 0; r < 3; ++r) ai[r] += Ab[r];
    double product[9];
    mat3_mul(Ai, A, product, 0.0);
    std::copy(product, product + 9, Ai);
  }

  // Both references at one centre (to rounding): no plane to start from.
  const double* second = projective_cameras.data() + 12 * r1;
  // The negated comparison also rejects NaN, and a zero vector with a zero scale.
  if (!(std::hypot(second[9], second[10], second[11]) > 1e-12 * second_scale)) {
    failed = true;
    return;
  }
  double starts[2][3];
  if (!initial_plane_candidates(second, second + 9, start_focal, start_focal, starts[0],
                                starts[1])) {
    failed = true;
    return;
  }

  self_calibration_run outcome[2];
  for (int run = 0; run < 2; ++run) {
    double* x = unknowns[run].data();
    // Leaves this run out without ending the search, as the other start may still be good.
    if (!initial_cameras(*this, starts[run], start_focal, x)) continue;  // out, never run
    // The engine reads this flag through error_flag, so a failure in the first run would otherwise
    // carry over into the second.
    failed = false;
    optim::sparse_lm_optimizer::optimize(optimizer, *this, x, residuals[run].data(),
                                         max_iterations);
    // From here on the flag speaks for the whole solve. How the run ended is taken from
    // optimizer.info, which has to be read now because both runs share the optimizer.
    failed = false;
    outcome[run].succeeded = optim::stopped_normally(optimizer.info);
    outcome[run].sum = sum_of_squares(residuals[run].data(),
                                      residuals[run].data() + residuals[run].size());
    // A run that did not stop normally can still be usable, and choose_self_calibration_run may
    // pick it when it is the first.
    outcome[run].usable = std::isfinite(outcome[run].sum) && all_finite(x, unknown_count());
  }

  const int winner = choose_self_calibration_run(outcome[0], outcome[1]);
  if (winner < 0) {
    failed = true;
    return;
  }

  const double* x = unknowns[winner].data();
  focal = x[3];
  double sigma = 0.0;
  // The focal is a divisor in both the poses and the transform, so zero is refused before either
  // is formed.
  if (!std::isfinite(focal) || focal == 0.0 ||
      !metric_cameras_from_unknowns(n, projective_cameras.data(), focal, r0, r1, x,
                                    metric_cameras.data(), sigma)) {
    failed = true;
    return;
  }

  const double* p = x;
  point_transform& T = upgrade_inverse;
  for (int c = 0; c < 3; ++c) {
    // The transform is H^-1 T0^-1, with T0^-1 = [[A0, a0], [0, 1]]. Its upper rows are K^-1 [A0 |
    // a0], which divides the first two by the focal.
    T.N[c] = A0[c] / focal;
    T.N[3 + c] = A0[3 + c] / focal;
    T.N[6 + c] = A0[6 + c];
  }
  T.c = {a0[0] / focal, a0[1] / focal, a0[2]};
  for (int j = 0; j < 3; ++j)
    T.w[j] = -sigma * (p[0] * T.N[j] + p[1] * T.N[3 + j] + p[2] * T.N[6 + j]);
  // The last row of H^-1 is [-p^T K^-1, 1], so w is -p^T N and d is 1 - p^T c. The factor sigma
  // divides the points by the same distance as the translations.
  T.d = sigma * (1.0 - (T.c[0] * p[0] + T.c[1] * p[1] + T.c[2] * p[2]));
  if (!is_finite(T)) failed = true;
}

int self_calibration_nonlinear(nview_reconstruction& reconstruction,
                               std::uint64_t max_iterations, std::uint32_t log_level,
                               const boost::function<void()>& progress) {
  const gathered_cameras cameras(reconstruction);
  const std::uint64_t n = cameras.size();
  // A single camera gives no residuals and no second reference to measure against.
  if (n < 2) return -1;
  self_calib_lm3 problem;
  problem.solve(n, cameras.block_pointers.data(), cameras.vector_pointers.data(), 1.0, cameras.r0,
                cameras.r1, max_iterations, log_level, progress);
  if (problem.failed) return -1;

  // Everything is computed and checked before the reconstruction changes.
  std::vector<std::array<double, 3>> points = reconstruction.points3d;
  transform_points(problem.upgrade_inverse, points.data(), points.data() + points.size());
  for (const auto& X : points)
    if (!all_finite(X.data(), 3)) return -1;
  // Tests each product beforehand, so an overflowing focal cannot leave some cameras changed and
  // others not.
  for (const auto& [frame, camera] : reconstruction.cameras)
    if (!std::isfinite(camera.focal * problem.focal)) return -1;

  reconstruction.mode = mode_euclidean;
  std::uint64_t i = 0;
  for (auto& [frame, camera] : reconstruction.cameras) {
    const double* metric = problem.metric_cameras.data() + 12 * i++;
    // One factor serves all cameras and preserves their ratios: with 1.2, focals of 500 and 750
    // become 600 and 900.
    camera.focal *= problem.focal;
    std::copy(metric, metric + 9, camera.rotation.begin());
    std::copy(metric + 9, metric + 12, camera.translation.begin());
  }
  reconstruction.points3d.swap(points);
  return 0;
}

}  // namespace solvix
