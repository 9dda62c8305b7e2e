/*
 * Splits camera matrices into intrinsics, rotation, translation and scale, and prepares cameras
 * and points for self-calibration. The decomposition turns the left 3x3 block into an upper
 * triangle by rotations, fixes the signs and then solves for the translation. The gathering code
 * relies on the reconstruction's cameras being ordered by frame, so that a camera's position in
 * the arrays matches the one camera_position computes.
 */
#include "solvix/reconstruction/self_calibration/camera_decomposition.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace solvix {

namespace {

// F <- F G and Q <- G^T Q for the rotation G in columns (i, j) that zeroes
// F[row][i] against F[row][j] (leaving F[row][j] = r >= 0). F Q stays equal.
void givens_right(double* F, double* Q, int row, int i, int j) {
  const double a = F[3 * row + i], b = F[3 * row + j];
  // With nothing to zero, the columns stay as they are and b keeps its sign, even a negative one.
  // This also keeps a pair of zeros away from the division by r.
  if (a == 0.0) return;
  // For a = 3 and b = 4: r = 5, c = 0.8, s = 0.6, and the pair becomes 0.8 * 3 - 0.6 * 4 = 0 and
  // 0.6 * 3 + 0.8 * 4 = 5.
  const double r = std::hypot(a, b), c = b / r, s = a / r;
  for (int k = 0; k < 3; ++k) {
    const double fi = F[3 * k + i], fj = F[3 * k + j];
    F[3 * k + i] = c * fi - s * fj;
    F[3 * k + j] = s * fi + c * fj;
    const double qi = Q[3 * i + k], qj = Q[3 * j + k];
    Q[3 * i + k] = c * qi - s * qj;
    Q[3 * j + k] = s * qi + c * qj;
  }
  // Rounding can leave a tiny residue, so the entry is set to an exact zero.
  F[3 * row + i] = 0.0;
}

}  // namespace

void rq_decompose_camera(const double* M, const double* v, double* K, double* R, double* t,
                         double& lambda) {
  double F[9], Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(M, M + 9, F);
  // The bottom row is cleared first. The last rotation mixes only columns 0 and 1, whose bottom
  // entries are zero by then, so it cannot undo that.
  givens_right(F, Q, 2, 1, 2);
  givens_right(F, Q, 2, 0, 2);
  givens_right(F, Q, 1, 0, 1);

  // Columns of F and rows of Q negated, by the signs of F's diagonal, so that
  // the diagonal turns positive and Q stays a rotation; the rest goes to lambda.
  double sign = 1.0;
  if (F[0] != 0.0) {
    const bool n0 = F[0] < 0.0, n1 = F[4] < 0.0, n2 = F[8] < 0.0;
    bool column[3] = {n0, n1, n2}, row[3] = {false, false, false};
    // An even number of flipped rows keeps det Q at +1. Two negatives flip the same columns and
    // rows, which cancels in F Q. For a diagonal of (-2, 3, 1), column 0 and rows 1 and 2 are
    // flipped instead; that negates F Q, and sign = -1 makes up for it. Three negatives flip F
    // alone, with the same sign.
    const int negatives = n0 + n1 + n2;
    if (negatives == 2) {
      row[0] = n0;
      row[1] = n1;
      row[2] = n2;
    } else if (negatives == 1) {
      row[0] = !n0;
      row[1] = !n1;
      row[2] = !n2;
      sign = -1.0;
    } else if (negatives == 3) {
      sign = -1.0;
    }
    for (int k = 0; k < 3; ++k) {
      if (column[k])
        for (int r = 0; r < 3; ++r) F[3 * r + k] = -F[3 * r + k];
      if (row[k])
        for (int c = 0; c < 3; ++c) Q[3 * k + c] = -Q[3 * k + c];
    }
  }

  // t = sign F^-1 v by back substitution.
  double x[3];
  // Uses F after the sign changes. A singular M leaves a zero on the diagonal, and the divisions
  // then give infinities or NaN, not an error.
  x[2] = v[2] / F[8];
  x[1] = (v[1] - F[5] * x[2]) / F[4];
  x[0] = (v[0] - F[1] * x[1] - F[2] * x[2]) / F[0];
  for (int k = 0; k < 3; ++k) t[k] = sign * x[k];
  std::copy(Q, Q + 9, R);
  lambda = sign * F[8];
  K[0] = F[0] / F[8];
  K[1] = F[1] / F[8];
  K[2] = F[2] / F[8];
  K[3] = F[4] / F[8];
  K[4] = F[5] / F[8];
  K[5] = 1.0;
}

// With w = 0 and d = 1 this is the affine map N X + c. A point where w.X + d is 0 comes out
// non-finite.
std::array<double, 3> point_transform::apply(const std::array<double, 3>& X) const {
  const double denominator = w[0] * X[0] + w[1] * X[1] + w[2] * X[2] + d;
  std::array<double, 3> Y;
  for (int r = 0; r < 3; ++r)
    Y[r] = (N[3 * r] * X[0] + N[3 * r + 1] * X[1] + N[3 * r + 2] * X[2] + c[r]) / denominator;
  return Y;
}

void transform_points(const point_transform& transform, std::array<double, 3>* first,
                      std::array<double, 3>* last) {
  const point_transform T = transform;
  for (; first != last; ++first) *first = T.apply(*first);
}

// Both outputs need room for cameras.size() elements; the size is not checked here.
void gather_camera_blocks(const nview_reconstruction& reconstruction,
                          std::array<double, 9>* blocks, std::array<double, 3>* vectors) {
  for (const auto& [frame, camera] : reconstruction.cameras) {
    *blocks++ = camera.rotation;
    *vectors++ = camera.translation;
  }
}

// For cameras at frames 3, 7 and 9, frame 7 gives 1. A frame without a camera gives the position
// of the next one, so 8 gives 2.
std::size_t camera_position(const nview_reconstruction& reconstruction, std::uint64_t frame) {
  return static_cast<std::size_t>(
      std::distance(reconstruction.cameras.begin(), reconstruction.cameras.lower_bound(frame)));
}

gathered_cameras::gathered_cameras(const nview_reconstruction& r) {
  if (r.ref0_index == r.ref1_index || r.find_camera(r.ref0_index) == r.cameras.end() ||
      r.find_camera(r.ref1_index) == r.cameras.end())
    return;
  const std::size_t n = r.cameras.size();
  blocks.resize(n);
  vectors.resize(n);
  gather_camera_blocks(r, blocks.data(), vectors.data());
  for (std::size_t i = 0; i < n; ++i) {
    // The vectors have their final size before addresses are taken; growing them later would leave
    // the pointers dangling. A copy of this object would still point into the source's vectors.
    block_pointers.push_back(&blocks[i]);
    vector_pointers.push_back(&vectors[i]);
  }
  // Both frames were found above, so these are the exact positions of the reference cameras.
  r0 = camera_position(r, r.ref0_index);
  r1 = camera_position(r, r.ref1_index);
}

bool is_finite(const point_transform& T) {
  for (const double v : T.N)
    if (!std::isfinite(v)) return false;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(T.c[k]) || !std::isfinite(T.w[k])) return false;
  return std::isfinite(T.d);
}

}  // namespace solvix
