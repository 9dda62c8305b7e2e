/*
 * Multiplies and accumulates small dense blocks with plain loops: outer products, J^T J,
 * matrix-vector and matrix-matrix products, and a quadratic form. The accumulating kernels add to
 * what the destination holds, so a caller clears it before the first of a series; block_gemm
 * overwrites instead. Destinations are written while sources are still being read, so the two must
 * not overlap.
 */
#include "solvix/math/block_kernels.h"

namespace solvix::math {

void block_add_outer_product(const double* x, std::uint64_t m, const double* a, std::uint64_t n,
                             block_view& b) {
  for (std::uint64_t i = 0; i < m; ++i) {
    double* row = b.row + i * b.stride;
    const double xi = x[i];
    for (std::uint64_t j = 0; j < n; ++j) row[j] += xi * a[j];
  }
  // Advances by whole strides, not by the block's width: m = 2 with stride 6 moves 12 doubles even
  // when n is 3.
  b.row += m * b.stride;
}

void block_accumulate_jtj_upper(std::uint64_t m, std::uint64_t n, const_block_view& j,
                                block_view d) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* jr = j.row + i * j.stride;
    for (std::uint64_t p = 0; p < n; ++p) {
      const double jp = jr[p];
      double* dr = d.row + p * d.stride;
      // Starting at p skips the lower triangle: a row (2, 3) adds 4, 6 and 9 to elements (0,0),
      // (0,1) and (1,1).
      for (std::uint64_t q = p; q < n; ++q) dr[q] += jp * jr[q];
    }
  }
  j.row += m * j.stride;
}

// n may be at most 2, or a row would run into the next; m is free. The pointers are plain copies,
// so nothing advances for the caller.
void block_accumulate_jtj_upper_fixed(std::uint64_t m, std::uint64_t n, const double* j,
                                      double* d) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* jr = j + 2 * i;
    for (std::uint64_t p = 0; p < n; ++p) {
      const double jp = jr[p];
      double* dr = d + 2 * p;
      for (std::uint64_t q = p; q < n; ++q) dr[q] += jp * jr[q];
    }
  }
}

double upper_symmetric_quadratic_form(const_block_view& a, const double* x, std::uint64_t n) {
  double sum = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double* row = a.row + i * a.stride;
    sum += row[i] * x[i] * x[i];
    double s = 0.0;
    for (std::uint64_t j = i + 1; j < n; ++j) s += row[j] * x[j];
    // Each off-diagonal element stands for two equal terms, hence the factor 2. With diagonal 2
    // and 3, off-diagonal 1 and x = (1, 2), the sum is 2 + 4 + 12 = 18.
    sum += 2.0 * s * x[i];
  }
  a.row += n * a.stride;
  return sum;
}

void block_gemv_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t n, const double* x,
                           double* y) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* row = a.row + i * a.stride;
    // Starts from the old y[i] instead of adding a finished dot product to it, which could round
    // differently.
    double yi = y[i];
    for (std::uint64_t j = 0; j < n; ++j) yi += row[j] * x[j];
    y[i] = yi;
  }
  a.row += m * a.stride;
}

void block_gemv_transposed_accumulate(const double* x, std::uint64_t m, const_block_view& a,
                                      std::uint64_t n, double* y) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* row = a.row + i * a.stride;
    const double xi = x[i];
    // Spreads each row of A over y, so the transposed product still walks A in row order.
    for (std::uint64_t j = 0; j < n; ++j) y[j] += xi * row[j];
  }
  a.row += m * a.stride;
}

// Row i of A pairs with row i of S, so both cursors move m rows; D stays put, ready for the next
// pair to add to the same block.
void block_gemm_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t k,
                           const_block_view& s, std::uint64_t n, block_view d) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* ar = a.row + i * a.stride;
    const double* sr = s.row + i * s.stride;
    for (std::uint64_t t = 0; t < k; ++t) {
      const double at = ar[t];
      double* dr = d.row + t * d.stride;
      for (std::uint64_t j = 0; j < n; ++j) dr[j] += at * sr[j];
    }
  }
  a.row += m * a.stride;
  s.row += m * s.stride;
}

void block_gemm(const_block_view a, std::uint64_t m, std::uint64_t k, const_block_view b,
                std::uint64_t n, block_view& q, double start) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* ar = a.row + i * a.stride;
    double* qr = q.row + i * q.stride;
    // With k = 0 the row keeps just this value.
    for (std::uint64_t j = 0; j < n; ++j) qr[j] = start;
    for (std::uint64_t t = 0; t < k; ++t) {
      const double at = ar[t];
      const double* br = b.row + t * b.stride;
      for (std::uint64_t j = 0; j < n; ++j) qr[j] += at * br[j];
    }
  }
  q.row += m * q.stride;
}

}  // namespace solvix::math
