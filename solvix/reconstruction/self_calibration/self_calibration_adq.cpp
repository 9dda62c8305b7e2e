/*
 * Fits a symmetric 4x4 quadric to linear equations on the cameras, factors it into a homography
 * and uses that to make a projective reconstruction metric. The core first runs the estimation
 * passes, each reweighted by the quadric of the pass before. It then upgrades and decomposes every
 * camera, moves the frame to camera r0, scales the distance to camera r1 to one and composes the
 * matching point transform. All steps share the camera records inside adq_state::workspace, whose
 * meaning changes from projective to metric on the way. self_calibration_adq copies the results
 * into the reconstruction once everything has proved finite.
 */
#include "solvix/reconstruction/self_calibration/self_calibration_adq.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "solvix/math/lapack.h"
#include "solvix/math/matrix3.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

using row4 = std::array<double, 4>;

// Coefficients, in the order of q, of a^T Omega a - b^T Omega b.
void difference_coefficients(const row4& a, const row4& b, double weight, double* out) {
  // The order is 00, 01, 02, 03, 11, 12, 13, 22, 23, 33, with off-diagonal terms doubled because
  // they occur twice in the form. For a = (1, 0, 0, 0) and b = (0, 0, 1, 0) only d[0] = 1 and d[7]
  // = -1 remain, which asks Omega00 to equal Omega22.
  const double d[10] = {a[0] * a[0] - b[0] * b[0], 2 * (a[0] * a[1] - b[0] * b[1]),
                        2 * (a[0] * a[2] - b[0] * b[2]), 2 * (a[0] * a[3] - b[0] * b[3]),
                        a[1] * a[1] - b[1] * b[1], 2 * (a[1] * a[2] - b[1] * b[2]),
                        2 * (a[1] * a[3] - b[1] * b[3]), a[2] * a[2] - b[2] * b[2],
                        2 * (a[2] * a[3] - b[2] * b[3]), a[3] * a[3] - b[3] * b[3]};
  for (int k = 0; k < 10; ++k) out[k] = weight * d[k];
}

// Coefficients of a^T Omega b.
void product_coefficients(const row4& a, const row4& b, double weight, double* out) {
  // An off-diagonal entry of Omega meets both a_i b_j and a_j b_i, so the mixed sums already count
  // it twice and need no factor 2.
  const double p[10] = {a[0] * b[0], a[0] * b[1] + a[1] * b[0], a[0] * b[2] + a[2] * b[0],
                        a[0] * b[3] + a[3] * b[0], a[1] * b[1], a[1] * b[2] + a[2] * b[1],
                        a[1] * b[3] + a[3] * b[1], a[2] * b[2], a[2] * b[3] + a[3] * b[2],
                        a[3] * b[3]};
  for (int k = 0; k < 10; ++k) out[k] = weight * p[k];
}

// a^T Omega a for Omega held as q.
double quadric_form(const double* q, const row4& a) {
  // Uses the same entry order as the coefficient functions; changing one means changing all three.
  return q[0] * a[0] * a[0] + 2 * q[1] * a[0] * a[1] + 2 * q[2] * a[0] * a[2] +
         2 * q[3] * a[0] * a[3] + q[4] * a[1] * a[1] + 2 * q[5] * a[1] * a[2] +
         2 * q[6] * a[1] * a[3] + q[7] * a[2] * a[2] + 2 * q[8] * a[2] * a[3] +
         q[9] * a[3] * a[3];
}

}  // namespace

int quadric_directions(const std::array<double, 4>& e, int* used) {
  const double m0 = std::fabs(e[0]), m1 = std::fabs(e[1]), m2 = std::fabs(e[2]),
               m3 = std::fabs(e[3]);
  // Ascending order makes e[1] > 0 enough for the upper three to be positive. For (0.01, 0.2, 0.5,
  // 0.8) this gives used = 3, 2, 1 and null direction 0. The sign of the smallest value is not
  // tested. A NaN fails the comparisons and ends in -1.
  if (m1 > m0 && m2 > m0 && m3 > m0 && e[1] > 0.0) {
    used[0] = 3;
    used[1] = 2;
    used[2] = 1;
    return 0;
  }
  // The mirrored case: (-0.8, -0.5, -0.2, 0.01) gives used = 0, 1, 2 and null direction 3. Mixed
  // signs such as (-0.5, -0.1, 0.2, 0.6) match neither test.
  if (m0 > m3 && m1 > m3 && m2 > m3 && e[2] < 0.0) {
    used[0] = 0;
    used[1] = 1;
    used[2] = 2;
    return 3;
  }
  return -1;
}

void self_calibration_adq_core(adq_state& state, std::uint64_t n,
                               const std::array<double, 9>* const* blocks,
                               const std::array<double, 3>* const* vectors, std::uint64_t r0,
                               std::uint64_t r1, std::uint64_t iterations) {
  // camera_record computes its offset from camera_count and work_size, so both must be set before
  // its first use.
  state.camera_count = n;
  state.failed = false;
  auto fail = [&state] { state.failed = true; };

  const int rows = 10, cols = static_cast<int>(6 * n);
  {
    double optimal = 0.0, dummy = 0.0;
    // A work length of -1 asks DGESVD only for its best work size, returned in `optimal`. The
    // matrix arguments are not touched, so one dummy can stand for them.
    const int query = -1;
    int info = 0;
    dgesvd_("A", "N", &rows, &cols, &dummy, &rows, &dummy, &dummy, &rows, &dummy, &cols, &optimal,
            &query, &info, 1, 1);
    if (info != 0) return fail();
    state.work_size = static_cast<std::int32_t>(optimal);
  }
  try {
    // 79 n covers 60 n for the equations and 19 n for the records; the 100 is for the singular
    // vectors. The vector is not resized afterwards, so the pointers taken below stay valid.
    state.workspace.assign(79 * n + static_cast<std::size_t>(state.work_size) + 100, 0.0);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  double* equations = state.workspace.data();
  double* Y = equations + 60 * n;
  double* work = Y + 100;

  // With zero passes Y stays zero, the eigenvalues are all equal and the direction test reports
  // failure.
  for (std::uint64_t pass = 0; pass < iterations; ++pass) {
    for (std::uint64_t i = 0; i < n; ++i) {
      double* record = state.camera_record(i);
      std::copy(blocks[i]->begin(), blocks[i]->end(), record);
      std::copy(vectors[i]->begin(), vectors[i]->end(), record + 9);
      row4 pi[3];
      for (int k = 0; k < 3; ++k) pi[k] = {record[3 * k], record[3 * k + 1], record[3 * k + 2], record[9 + k]};
      // Y + 90 is the tenth left singular vector of the previous pass. Dividing by this value
      // takes the camera's arbitrary projective scale out of its equations. A negative value flips
      // the sign of all six together, which leaves the least-squares solution unchanged.
      const double nu = pass == 0 ? 1.0 : quadric_form(Y + 90, pi[2]);
      if (nu == 0.0 || !std::isfinite(nu)) return fail();
      // Six columns of ten per camera. They are rebuilt in each pass because DGESVD destroys its
      // input matrix and the weights change.
      double* column = equations + 60 * i;
      // A smaller divisor makes a stricter equation. With nu = 1 the weights are about 0.11 for
      // the two comparisons with the third row, 5 for the first two rows against each other, then
      // 10, 10 and 100 for the products.
      difference_coefficients(pi[0], pi[2], 1.0 / (9.0 * nu), column);
      difference_coefficients(pi[1], pi[2], 1.0 / (9.0 * nu), column + 10);
      difference_coefficients(pi[0], pi[1], 1.0 / (0.2 * nu), column + 20);
      product_coefficients(pi[0], pi[2], 1.0 / (0.1 * nu), column + 30);
      product_coefficients(pi[1], pi[2], 1.0 / (0.1 * nu), column + 40);
      product_coefficients(pi[0], pi[1], 1.0 / (0.01 * nu), column + 50);
    }
    if (!all_finite(equations, 60 * n)) return fail();
    double dummy = 0.0;
    const int lwork = state.work_size;
    int info = 0;
    // The unknowns run along the rows, so the q that minimises |q^T E| is a left singular vector.
    // Values come in descending order, which puts the wanted one in the last column, Y + 90.
    dgesvd_("A", "N", &rows, &cols, equations, &rows, state.singular_values.data(), Y, &rows,
            &dummy, &cols, work, &lwork, &info, 1, 1);
    if (info != 0) return fail();
  }

  // Omega from the last left singular vector, packed lower by columns.
  double packed[10];
  // The row-wise upper triangle of q is the same sequence as a column-wise lower one, so no
  // reordering is needed. The copy is there because DSPEV overwrites its input.
  std::copy(Y + 90, Y + 100, packed);
  if (!all_finite(packed, 10)) return fail();
  {
    const int order = 4;
    // DSPEV needs 3 * order doubles of work space.
    double spev_work[12];
    int info = 0;
    dspev_("V", "L", &order, packed, state.eigenvalues.data(), state.eigenvectors.data(), &order,
           spev_work, &info, 1, 1);
    if (info != 0) return fail();
  }
  const auto& e = state.eigenvalues;
  int used[3];
  // A singular vector is defined only up to sign, so the quadric may come out negated. That is why
  // an all-negative pattern is as good as an all-positive one.
  const int null_direction = quadric_directions(e, used);
  if (null_direction < 0) return fail();

  // H = [s_a z_a, s_b z_b, s_c z_c, z_null]; G = H^-1 has the rows z_a / s_a,
  // z_b / s_b, z_c / s_c and z_null.
  const double* z = state.eigenvectors.data();
  double G[16];
  for (int k = 0; k < 3; ++k) {
    // The absolute value serves the negated quadric. s cannot be zero, since the used eigenvalues
    // are strictly larger in magnitude than the remaining one. As the eigenvectors are
    // orthonormal, G needs just reciprocal factors: s = 2 gives a column 2z in H and a row z / 2
    // in G.
    const double s = std::sqrt(std::fabs(e[used[k]]));
    for (int r = 0; r < 4; ++r) {
      state.homography[4 * r + k] = s * z[4 * used[k] + r];
      G[4 * k + r] = z[4 * used[k] + r] / s;
    }
  }
  for (int r = 0; r < 4; ++r) {
    state.homography[4 * r + 3] = z[4 * null_direction + r];
    G[12 + r] = z[4 * null_direction + r];
  }

  const double* H = state.homography.data();
  for (std::uint64_t i = 0; i < n; ++i) {
    double* record = state.camera_record(i);
    // The product with H is kept apart until all three rows are done, because the decomposition
    // then overwrites the record it came from.
    double M[9], v[3];
    for (int r = 0; r < 3; ++r) {
      const double p[4] = {record[3 * r], record[3 * r + 1], record[3 * r + 2], record[9 + r]};
      for (int c = 0; c < 4; ++c) {
        const double value =
            p[0] * H[c] + p[1] * H[4 + c] + p[2] * H[8 + c] + p[3] * H[12 + c];
        if (c < 3)
          M[3 * r + c] = value;
        else
          v[r] = value;
      }
    }
    if (!all_finite(M, 9) || !all_finite(v, 3)) return fail();
    rq_decompose_camera(M, v, record + 12, record, record + 9, record[18]);
  }

  // Camera r0 to [I | 0], camera r1 one unit away.
  const double* reference = state.camera_record(r0);
  // Copies of the reference pose, still needed for the point transform.
  double R0[9], t0[3];
  std::copy(reference, reference + 9, R0);
  std::copy(reference + 9, reference + 12, t0);
  double second_scale = 0.0;  // the size of what camera r1's translation is made of
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == r0) continue;
    double* record = state.camera_record(i);
    double aligned[9];
    // R_i R0^T, the rotation relative to camera r0. The new translation is t_i minus this matrix
    // times t0, so `moved` has to use the aligned rotation.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        aligned[3 * r + c] = record[3 * r] * R0[3 * c] + record[3 * r + 1] * R0[3 * c + 1] +
                             record[3 * r + 2] * R0[3 * c + 2];
    std::copy(aligned, aligned + 9, record);
    double moved[3];
    for (int r = 0; r < 3; ++r)
      moved[r] = aligned[3 * r] * t0[0] + aligned[3 * r + 1] * t0[1] + aligned[3 * r + 2] * t0[2];
    // The new translation is a difference of two vectors, so its rounding error grows with their
    // sizes. Two terms of length 5 give a threshold of 1e-11 below.
    if (i == r1)
      second_scale = std::hypot(moved[0], moved[1], moved[2]) +
                     std::hypot(record[9], record[10], record[11]);
    for (int r = 0; r < 3; ++r) record[9 + r] -= moved[r];
  }
  // Camera r1 at camera r0's centre (to rounding) leaves no scale.
  const double* t1 = state.camera_record(r1) + 9;
  const double sigma = std::hypot(t1[0], t1[1], t1[2]);
  // Written as a negation so that a NaN sigma also fails.
  if (!(sigma > 1e-12 * second_scale) || !std::isfinite(sigma)) return fail();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == r0) continue;
    double* t = state.camera_record(i) + 9;
    for (int k = 0; k < 3; ++k) t[k] /= sigma;
  }

  // point_transform = diag(1, 1, 1, sigma) [[R0, t0], [0, 1]] G.
  point_transform& T = state.transform;
  // Splits G into [[N, c], [w^T, d]] so that the product can be formed block by block.
  double N[9], c[3], w[3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) N[3 * r + k] = G[4 * r + k];
    c[r] = G[4 * r + 3];
    w[r] = G[12 + r];
  }
  const double d = G[15];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k)
      T.N[3 * r + k] = R0[3 * r] * N[k] + R0[3 * r + 1] * N[3 + k] + R0[3 * r + 2] * N[6 + k] +
                       t0[r] * w[k];
    T.c[r] = R0[3 * r] * c[0] + R0[3 * r + 1] * c[1] + R0[3 * r + 2] * c[2] + d * t0[r];
    // Scaling the homogeneous coordinate by sigma divides the points by sigma, the same change of
    // unit the translations received.
    T.w[r] = sigma * w[r];
  }
  T.d = sigma * d;

  // Only the pose is reset. The calibration entries from index 12 on stay, because the caller
  // takes this camera's focal factor from them.
  double* record = state.camera_record(r0);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, record);
  record[9] = record[10] = record[11] = 0.0;
}

int self_calibration_adq(nview_reconstruction& reconstruction, std::uint64_t iterations) {
  const gathered_cameras cameras(reconstruction);
  const std::uint64_t n = cameras.size();
  if (n == 0) return -1;
  adq_state state;
  self_calibration_adq_core(state, n, cameras.block_pointers.data(),
                            cameras.vector_pointers.data(), cameras.r0, cameras.r1, iterations);
  if (state.failed) return -1;

  // Everything is computed and checked before the reconstruction changes.
  const point_transform& T = state.transform;
  if (!is_finite(T)) return -1;
  std::vector<double> focals(n);
  std::uint64_t i = 0;
  // The records are in frame order, so the counter i pairs each with its camera as long as this
  // loop visits the same cameras in the same order.
  for (const auto& [frame, camera] : reconstruction.cameras) {
    const double* record = state.camera_record(i);
    // The factor is the mean of K00 and K11. A focal of 2.0 with entries 1.1 and 1.3 becomes 2.4.
    focals[i] = camera.focal * (record[12] + record[15]) * 0.5;
    if (!std::isfinite(focals[i]) || !all_finite(record, 19)) return -1;
    ++i;
  }
  std::vector<std::array<double, 3>> points = reconstruction.points3d;
  transform_points(T, points.data(), points.data() + points.size());
  for (const auto& X : points)
    if (!all_finite(X.data(), 3)) return -1;

  // No failure return follows from here on, so the cameras, mode and points change together.
  reconstruction.mode = mode_euclidean;
  i = 0;
  for (auto& [frame, camera] : reconstruction.cameras) {
    const double* record = state.camera_record(i);
    camera.focal = focals[i++];
    std::copy(record, record + 9, camera.rotation.begin());
    std::copy(record + 9, record + 12, camera.translation.begin());
  }
  reconstruction.points3d.swap(points);
  return 0;
}

}  // namespace solvix
