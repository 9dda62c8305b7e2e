// Dense block kernels of the bundle adjusters and the minimal solvers.
//
// A block is seen through a row-strided view: a pointer to the first element
// of the current row and the row stride in doubles; element (i, j) lies
// i * stride + j doubles after the pointer. Views passed by reference are
// cursors: a kernel that walks m rows through one leaves it m rows further on,
// so callers step down a column of stacked blocks without index arithmetic.
// Views passed by value stay where they are.
//
// Symmetric blocks are held in full square storage; only their upper triangle
// (diagonal included) is read or written.
//
// The floating-point order of every kernel is fixed (rows in order, each row
// left to right) so results are reproducible whatever the caller; nothing
// allocates, checks its sizes or fails. They are inline so that a caller's
// small fixed blocks compile to straight-line code.
#pragma once

#include <cstdint>

namespace solvix::math {

struct block_view {
  double* row;
  std::uint64_t stride;
};

struct const_block_view {
  const double* row;
  std::uint64_t stride;

  const_block_view(const double* first, std::uint64_t row_stride) : row(first), stride(row_stride) {}
  const_block_view(block_view v) : row(v.row), stride(v.stride) {}
};

// B += x a^T for an m x n block.
inline void block_add_outer_product(const double* x, std::uint64_t m, const double* a,
                                    std::uint64_t n, block_view& b) {
  for (std::uint64_t i = 0; i < m; ++i) {
    double* row = b.row + i * b.stride;
    const double xi = x[i];
    for (std::uint64_t j = 0; j < n; ++j) row[j] += xi * a[j];
  }
  b.row += m * b.stride;
}

// Upper triangle of D += J^T J for an m x n block J; D is n x n.
inline void block_accumulate_jtj_upper(std::uint64_t m, std::uint64_t n, const_block_view& j,
                                       block_view d) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* jr = j.row + i * j.stride;
    for (std::uint64_t p = 0; p < n; ++p) {
      const double jp = jr[p];
      double* dr = d.row + p * d.stride;
      for (std::uint64_t q = p; q < n; ++q) dr[q] += jp * jr[q];
    }
  }
  j.row += m * j.stride;
}

// As above with J's rows two doubles apart and D a row-major 2 x 2 block.
inline void block_accumulate_jtj_upper_fixed(std::uint64_t m, std::uint64_t n, const double* j,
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

// x^T A x for a symmetric n x n block read from its upper triangle.
inline double upper_symmetric_quadratic_form(const_block_view& a, const double* x,
                                             std::uint64_t n) {
  double sum = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double* row = a.row + i * a.stride;
    sum += row[i] * x[i] * x[i];
    double s = 0.0;
    for (std::uint64_t j = i + 1; j < n; ++j) s += row[j] * x[j];
    sum += 2.0 * s * x[i];
  }
  a.row += n * a.stride;
  return sum;
}

// y += A x for an m x n block.
inline void block_gemv_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t n,
                                  const double* x, double* y) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* row = a.row + i * a.stride;
    double yi = y[i];
    for (std::uint64_t j = 0; j < n; ++j) yi += row[j] * x[j];
    y[i] = yi;
  }
  a.row += m * a.stride;
}

// y += A^T x for an m x n block.
inline void block_gemv_transposed_accumulate(const double* x, std::uint64_t m,
                                             const_block_view& a, std::uint64_t n, double* y) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* row = a.row + i * a.stride;
    const double xi = x[i];
    for (std::uint64_t j = 0; j < n; ++j) y[j] += xi * row[j];
  }
  a.row += m * a.stride;
}

// D += A^T S with A m x k and S m x n; D is k x n.
inline void block_gemm_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t k,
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

// Q = start + A B with A m x k and B k x n; each row of Q is set to the start
// value, then the k scaled rows of B are added in order.
inline void block_gemm(const_block_view a, std::uint64_t m, std::uint64_t k, const_block_view b,
                       std::uint64_t n, block_view& q, double start) {
  for (std::uint64_t i = 0; i < m; ++i) {
    const double* ar = a.row + i * a.stride;
    double* qr = q.row + i * q.stride;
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
