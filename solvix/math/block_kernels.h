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
// allocates, checks its sizes or fails.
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
void block_add_outer_product(const double* x, std::uint64_t m, const double* a, std::uint64_t n,
                             block_view& b);

// Upper triangle of D += J^T J for an m x n block J; D is n x n.
void block_accumulate_jtj_upper(std::uint64_t m, std::uint64_t n, const_block_view& j,
                                block_view d);

// As above with J's rows two doubles apart and D a row-major 2 x 2 block.
void block_accumulate_jtj_upper_fixed(std::uint64_t m, std::uint64_t n, const double* j,
                                      double* d);

// x^T A x for a symmetric n x n block read from its upper triangle.
double upper_symmetric_quadratic_form(const_block_view& a, const double* x, std::uint64_t n);

// y += A x for an m x n block.
void block_gemv_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t n, const double* x,
                           double* y);

// y += A^T x for an m x n block.
void block_gemv_transposed_accumulate(const double* x, std::uint64_t m, const_block_view& a,
                                      std::uint64_t n, double* y);

// D += A^T S with A m x k and S m x n; D is k x n.
void block_gemm_accumulate(const_block_view& a, std::uint64_t m, std::uint64_t k,
                           const_block_view& s, std::uint64_t n, block_view d);

// Q = start + A B with A m x k and B k x n; each row of Q is set to the start
// value, then the k scaled rows of B are added in order.
void block_gemm(const_block_view a, std::uint64_t m, std::uint64_t k, const_block_view b,
                std::uint64_t n, block_view& q, double start);

}  // namespace solvix::math
