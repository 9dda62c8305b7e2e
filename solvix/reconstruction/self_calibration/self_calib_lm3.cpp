/*
 * Supplies the model behind a sparse Levenberg-Marquardt run: residuals, Jacobian, step
 * application and the solution of the damped normal equations. compute_sparse_jacobian fills
 * jacobian_blocks and at once condenses them into jtj_blocks, which the norm, quadratic and
 * factorisation callbacks read. update_pinv_jtj_diag turns those blocks plus a damping vector into
 * stored inverses, and the two pinv_jtj methods after it just multiply by them. Their answers
 * therefore belong to the last Jacobian and damping supplied, so that order of calls matters.
 * Vectors over the unknowns share one layout: four shared entries, then four per non-reference
 * camera.
 */
#include "solvix/reconstruction/self_calibration/self_calib_lm3.h"

#include <algorithm>
#include <cmath>

#include "solvix/math/lapack.h"
#include "solvix/math/log.h"
#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"
#include "solvix/math/sum_of_squares.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

// x^T B x for a 4x4 block read from its upper triangle.
double upper_quadratic_4(const double* B, const double* x) {
  // Index 5 * a is the diagonal entry (a, a) of a row-major 4x4. Each off-diagonal term counts
  // twice because the lower triangle is not read and may hold stale values.
  double sum = 0.0;
  for (int a = 0; a < 4; ++a) {
    sum += B[5 * a] * x[a] * x[a];
    for (int b = a + 1; b < 4; ++b) sum += 2.0 * B[4 * a + b] * x[a] * x[b];
  }
  return sum;
}

// y = A x, y += A^T x for full 4x4 blocks.
void mul4(const double* A, const double* x, double* y) {
  for (int r = 0; r < 4; ++r)
    y[r] = A[4 * r] * x[0] + A[4 * r + 1] * x[1] + A[4 * r + 2] * x[2] + A[4 * r + 3] * x[3];
}
// Entries c, 4 + c, 8 + c and 12 + c form column c of A. The result is added to y, so a caller
// that wants a plain product must zero y first.
void add_transposed_mul4(const double* A, const double* x, double* y) {
  for (int c = 0; c < 4; ++c)
    y[c] += A[c] * x[0] + A[4 + c] * x[1] + A[8 + c] * x[2] + A[12 + c] * x[3];
}

}  // namespace

void upgraded_camera_block(const double* A, const double* a, const double* p, double f,
                           double* M) {
  // K scales the first two columns by f and K^-1 divides the first two rows by f. In the upper
  // left 2x2 the two cancel for A, leaving f only under a p^T. With f = 1 and p = 0 the result is
  // A itself. f must not be zero.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) M[3 * r + c] = A[3 * r + c] + a[r] * p[c] / f;
    M[3 * r + 2] = (A[3 * r + 2] + a[r] * p[2]) / f;
  }
  for (int c = 0; c < 2; ++c) M[6 + c] = A[6 + c] * f + a[2] * p[c];
  M[8] = A[8] + a[2] * p[2];
}

void self_calib_lm3::allocate(std::uint64_t n) {
  // n is unsigned, so n - 1 would wrap to a huge size for n = 0.
  const std::uint64_t others = n == 0 ? 0 : n - 1;
  for (int run = 0; run < 2; ++run) {
    unknowns[run].assign(4 * n, 0.0);
    residuals[run].assign(9 * others, 0.0);
  }
  // The size of this vector is what camera_count() divides by 12, so the other counts follow from
  // it.
  projective_cameras.assign(12 * n, 0.0);
  jacobian_blocks.assign(72 * others, 0.0);
  jtj_blocks.assign(16 + 32 * others, 0.0);
  v_inverse_blocks.assign(16 * others, 0.0);
  y_blocks.assign(16 * others, 0.0);
  metric_cameras.assign(12 * n, 0.0);
  // Residuals first, then unknowns: three cameras give 18 and 12.
  optimizer.arm(9 * others, 4 * n);
}

void self_calib_lm3::compute_cost(const double* x, double* out) const {
  const double* p = x;
  const double f = x[3];
  const std::uint64_t n = camera_count();
  const double* block = x + 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The reference camera has neither unknowns nor residuals. The skip comes before block and out
    // advance, so both stay in step with the k-th non-reference camera, whichever index the
    // reference has.
    if (i == reference_camera) continue;
    const double* camera = projective_cameras.data() + 12 * i;
    double M[9], R[9];
    upgraded_camera_block(camera, camera + 9, p, f, M);
    rodrigues(block + 1, R);
    for (int e = 0; e < 9; ++e) out[e] = block[0] * M[e] - R[e];
    out += 9;
    block += 4;
  }
}

void self_calib_lm3::compute_sparse_jacobian(const double* x, const double*) {
  const double* p = x;
  const double f = x[3];
  const std::uint64_t n = camera_count();
  const std::uint64_t others = n - 1;
  double* shared = jacobian_blocks.data();
  // The camera blocks start after all the shared ones, 36 doubles (9 rows of 4) for each camera.
  double* own = shared + 36 * others;
  const double* block = x + 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == reference_camera) continue;
    const double* A = projective_cameras.data() + 12 * i;
    const double* a = A + 9;
    const double s = block[0];
    double M[9], R[9];
    upgraded_camera_block(A, a, p, f, M);
    rodrigues(block + 1, R);
    // Shared columns p0, p1, p2, f; each residual depends on the p of its column.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Row 3r + c belongs to residual E(r, c). Only columns c and 3 are written; the other two
        // p columns keep the zeros from allocate, and form_jtj_blocks relies on them when it sums
        // whole rows.
        double* row = shared + 4 * (3 * r + c);
        if (r < 2) {
          row[c] = a[r] * s / f;
          // Derivative by f of a term divided by f, hence the f * f. For c < 2 the A entry carries
          // no f and drops out; in column 2 it is divided by f as well and stays.
          row[3] = c < 2 ? -a[r] * p[c] * s / (f * f) : -(A[3 * r + 2] + a[r] * p[2]) * s / (f * f);
        } else {
          row[c] = a[2] * s;
          // M[6] and M[7] hold A times f, so their slope is A * s. M[8] does not contain f.
          row[3] = c < 2 ? A[6 + c] * s : 0.0;
        }
      }
    // Camera columns: s, then -[e_j]x R for the left rotation increment.
    for (int c = 0; c < 3; ++c) {
      double* r0 = own + 4 * c;
      double* r1 = own + 4 * (3 + c);
      double* r2 = own + 4 * (6 + c);
      // For j = 0, -[e_0]x R has a zero row 0, row 2 of R in row 1 and minus row 1 of R in row 2;
      // that is the entry at index 1 of r0, r1 and r2.
      r0[0] = M[c];
      r0[1] = 0.0;
      r0[2] = -R[6 + c];
      r0[3] = R[3 + c];
      r1[0] = M[3 + c];
      r1[1] = R[6 + c];
      r1[2] = 0.0;
      r1[3] = -R[c];
      r2[0] = M[6 + c];
      r2[1] = -R[3 + c];
      r2[2] = R[c];
      r2[3] = 0.0;
    }
    shared += 36;
    own += 36;
    block += 4;
  }
  // Formed here so that the products always match the Jacobian just written.
  form_jtj_blocks();
}

void self_calib_lm3::form_jtj_blocks() {
  const std::uint64_t others = camera_count() - 1;
  const double* shared = jacobian_blocks.data();
  const double* own = shared + 36 * others;
  double* G = jtj_blocks.data();
  // Only the upper triangle is cleared, since only that part is accumulated and read.
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) G[4 * a + b] = 0.0;
  // The shared unknowns enter the residuals of each camera, so G sums over all rows, while W_k and
  // V_k below need only the nine rows of camera k.
  for (std::uint64_t row = 0; row < 9 * others; ++row) {
    const double* u = shared + 4 * row;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b) G[4 * a + b] += u[a] * u[b];
  }
  for (std::uint64_t k = 0; k < others; ++k) {
    double* W = jtj_blocks.data() + 16 + 16 * k;
    double* V = jtj_blocks.data() + 16 + 16 * others + 16 * k;
    // W_k is not symmetric (camera unknowns by row, shared ones by column), so all 16 entries are
    // cleared and filled.
    std::fill(W, W + 16, 0.0);
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b) V[4 * a + b] = 0.0;
    const double* js = shared + 36 * k;
    const double* jc = own + 36 * k;
    for (int row = 0; row < 9; ++row) {
      const double* u = js + 4 * row;
      const double* c = jc + 4 * row;
      for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) W[4 * a + b] += c[a] * u[b];
        for (int b = a; b < 4; ++b) V[4 * a + b] += c[a] * c[b];
      }
    }
  }
}

void self_calib_lm3::update_unknown(const double* x, const double* step, double* out) const {
  for (int j = 0; j < 4; ++j) out[j] = x[j] + step[j];
  const std::uint64_t others = camera_count() - 1;
  for (std::uint64_t k = 0; k < others; ++k) {
    const std::uint64_t o = 4 + 4 * k;
    out[o] = x[o] + step[o];
    // The step's rotation is multiplied on the left, matching the increment the Jacobian columns
    // were derived for. Adding the two Rodrigues vectors would be a different motion unless their
    // axes agree. R and S are complete before out is written, so out may be x itself.
    double R[9], S[9], N[9];
    rodrigues(x + o + 1, R);
    rodrigues(step + o + 1, S);
    mat3_mul(S, R, N, 0.0);
    inverse_rodrigues(N, out + o + 1);
  }
}

void self_calib_lm3::j_norm(double* norms) const {
  const std::uint64_t others = camera_count() - 1;
  const double* G = jtj_blocks.data();
  // The squared length of a Jacobian column is its diagonal entry in J^T J, so no pass over the
  // Jacobian is needed.
  for (int j = 0; j < 4; ++j) norms[j] = std::sqrt(G[5 * j]);
  for (std::uint64_t k = 0; k < others; ++k) {
    const double* V = jtj_blocks.data() + 16 + 16 * others + 16 * k;
    for (int j = 0; j < 4; ++j) norms[4 + 4 * k + j] = std::sqrt(V[5 * j]);
  }
}

void self_calib_lm3::jtf(const double* f, double* g) const {
  const std::uint64_t others = camera_count() - 1;
  const double* shared = jacobian_blocks.data();
  const double* own = shared + 36 * others;
  std::fill(g, g + 4 + 4 * others, 0.0);
  // The shared gradient collects every residual, whereas a camera's four entries see just its own
  // nine. For k = 1 and row 2 the loop below reads f[11] and adds to g[8] through g[11].
  for (std::uint64_t row = 0; row < 9 * others; ++row)
    for (int j = 0; j < 4; ++j) g[j] += shared[4 * row + j] * f[row];
  for (std::uint64_t k = 0; k < others; ++k)
    for (int row = 0; row < 9; ++row)
      for (int j = 0; j < 4; ++j)
        g[4 + 4 * k + j] += own[36 * k + 4 * row + j] * f[9 * k + row];
}

double self_calib_lm3::jtj_quadratic(const double* d) const {
  const std::uint64_t others = camera_count() - 1;
  // Expands d^T J^T J d, which equals |J d|^2, block by block. No damping enters, since jtj_blocks
  // is kept undamped.
  double sum = upper_quadratic_4(jtj_blocks.data(), d);
  for (std::uint64_t k = 0; k < others; ++k) {
    const double* W = jtj_blocks.data() + 16 + 16 * k;
    const double* V = jtj_blocks.data() + 16 + 16 * others + 16 * k;
    const double* dk = d + 4 + 4 * k;
    double Wd[4];
    mul4(W, d, Wd);
    // The coupling block is stored once but stands on both sides of the diagonal, hence the factor
    // 2.
    for (int a = 0; a < 4; ++a) sum += 2.0 * dk[a] * Wd[a];
    sum += upper_quadratic_4(V, dk);
  }
  return sum;
}

void self_calib_lm3::inverse_symmetric_4_cholesky(double* a) {
  // The row-major upper triangle is LAPACK's column-major lower one.
  const int order = 4;
  int info = 0;
  // Fails with a positive info when the matrix is not positive definite, for example with a zero
  // Jacobian column and no damping on it. The final 1 is the length of the character argument.
  dpotrf_("L", &order, a, &order, &info, 1);
  if (info != 0) {
    log_printf("self_calib_lm3::inverse_symmetric_4_cholesky(): LAPACK call (d/s)potrf failed\n");
    failed = true;
    return;
  }
  // Turns the Cholesky factor into the inverse in the same triangle, so it must follow a
  // successful DPOTRF.
  dpotri_("L", &order, a, &order, &info, 1);
  if (info != 0) {
    log_printf("self_calib_lm3::inverse_symmetric_4_cholesky(): LAPACK call (d/s)potri failed\n");
    failed = true;
    return;
  }
  // LAPACK filled one triangle only, but mul4 reads all 16 entries.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) a[4 * j + i] = a[4 * i + j];
}

void self_calib_lm3::update_pinv_jtj_diag(const double* damping) {
  const std::uint64_t others = camera_count() - 1;
  // Collects the sum of W_k^T Y_k, the part that eliminating the cameras takes away from G.
  double T[16] = {};
  for (std::uint64_t k = 0; k < others; ++k) {
    const double* W = jtj_blocks.data() + 16 + 16 * k;
    const double* V = jtj_blocks.data() + 16 + 16 * others + 16 * k;
    double* Vinv = v_inverse_blocks.data() + 16 * k;
    std::copy(V, V + 16, Vinv);
    // Damping goes onto the copy, so another damping can be tried on the same J^T J without
    // forming it again.
    for (int j = 0; j < 4; ++j) Vinv[5 * j] += damping[4 + 4 * k + j];
    inverse_symmetric_4_cholesky(Vinv);
    // Stopping here leaves the later blocks and s_inverse as they were, so the stored inverses
    // must not be used once failed is set.
    if (failed) return;
    double* Y = y_blocks.data() + 16 * k;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double v = 0.0;
        for (int j = 0; j < 4; ++j) v += Vinv[4 * r + j] * W[4 * j + c];
        Y[4 * r + c] = v;
      }
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double v = 0.0;
        for (int j = 0; j < 4; ++j) v += W[4 * j + r] * Y[4 * j + c];
        T[4 * r + c] += v;
      }
  }
  const double* G = jtj_blocks.data();
  // Only the upper triangle is built, as the Cholesky routine reads no more. With no other cameras
  // T is zero and this is just the damped G.
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) s_inverse[4 * a + b] = G[4 * a + b] - T[4 * a + b];
  for (int j = 0; j < 4; ++j) s_inverse[5 * j] += damping[j];
  inverse_symmetric_4_cholesky(s_inverse.data());
}

void self_calib_lm3::pinv_jtj_x(const double* b, double* x) {
  const std::uint64_t others = camera_count() - 1;
  double t[4] = {};
  // Y_k^T b_k equals W_k^T (V_k + D_k)^-1 b_k because the inverse is symmetric. Subtracting the
  // sum from b leaves a 4x4 system in the shared unknowns alone.
  for (std::uint64_t k = 0; k < others; ++k)
    add_transposed_mul4(y_blocks.data() + 16 * k, b + 4 + 4 * k, t);
  const double r[4] = {b[0] - t[0], b[1] - t[1], b[2] - t[2], b[3] - t[3]};
  // The shared part must be solved first: each camera's part below is its own solution less Y_k
  // times this result.
  mul4(s_inverse.data(), r, x);
  for (std::uint64_t k = 0; k < others; ++k) {
    double vb[4], yx[4];
    mul4(v_inverse_blocks.data() + 16 * k, b + 4 + 4 * k, vb);
    mul4(y_blocks.data() + 16 * k, x, yx);
    for (int j = 0; j < 4; ++j) x[4 + 4 * k + j] = vb[j] - yx[j];
  }
  if (!all_finite(x, unknown_count())) failed = true;
}

double self_calib_lm3::pinv_jtj_quadratic(const double* b) {
  const std::uint64_t others = camera_count() - 1;
  double z[4], y[4] = {}, Sy[4];
  // With y the sum of Y_k^T b_k, the form splits into the b_k^T (V_k + D_k)^-1 b_k terms plus (b_s
  // - y)^T S^-1 (b_s - y). The last loop multiplies out the second part, using the symmetry of
  // s_inverse.
  mul4(s_inverse.data(), b, z);
  double sum = 0.0;
  for (std::uint64_t k = 0; k < others; ++k) {
    const double* bk = b + 4 + 4 * k;
    add_transposed_mul4(y_blocks.data() + 16 * k, bk, y);
    double vb[4];
    mul4(v_inverse_blocks.data() + 16 * k, bk, vb);
    for (int j = 0; j < 4; ++j) sum += bk[j] * vb[j];
  }
  mul4(s_inverse.data(), y, Sy);
  for (int j = 0; j < 4; ++j) sum += b[j] * z[j] - 2.0 * z[j] * y[j] + y[j] * Sy[j];
  if (!std::isfinite(sum)) failed = true;
  return sum;
}

void self_calib_lm3::report_initial_residual(const double* f) const {
  // Levels 0 and 1 print the summaries, and only level 0 prints the line for each iteration.
  if (log_level >= 2) return;
  const std::uint64_t m = residual_count();
  const double sum = sum_of_squares(f, f + m);
  log_printf("Initial error (squared): %f, (%d terms, average %f).\n", sum, static_cast<int>(m),
             sum / static_cast<double>(m));
}

void self_calib_lm3::report_iteration_residual(std::uint64_t iteration, double sum) const {
  if (log_level < 1) log_printf("(#%d: %f)", static_cast<int>(iteration), sum);
}

void self_calib_lm3::report_final_residual(const double* f) const {
  if (log_level >= 2) return;
  const std::uint64_t m = residual_count();
  const double sum = sum_of_squares(f, f + m);
  log_printf("Final error (squared): %f, (%d terms, average %f).\n", sum, static_cast<int>(m),
             sum / static_cast<double>(m));
}

}  // namespace solvix
