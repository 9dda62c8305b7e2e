// A supernodal sparse Cholesky factor (CHOLMOD) of a symmetric matrix whose
// pattern is fixed: the fill-reducing ordering and the symbolic factor are
// computed once, the numeric factor as often as the values change.
//
// CHOLMOD runs single-threaded here: its OpenMP regions run inline on the
// caller's thread, and its BLAS is the product's.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace solvix::optim {

class sparse_cholesky {
 public:
  sparse_cholesky();
  ~sparse_cholesky();
  sparse_cholesky(const sparse_cholesky&) = delete;
  sparse_cholesky& operator=(const sparse_cholesky&) = delete;

  // The pattern: the upper triangle of an n x n matrix by columns, rows
  // ascending in each column and the diagonal present (column_start has n + 1
  // entries). Orders it (AMD, or METIS where CHOLMOD finds it better) and
  // analyses the factor. Throws std::runtime_error when CHOLMOD fails.
  void analyse(int n, const std::vector<int>& column_start, const std::vector<int>& row_index);

  // Flops of the numeric factor (as CHOLMOD counts a simplicial LL^T);
  // n^3 / 3 for a dense matrix.
  double factor_flops() const { return flops_; }
  std::size_t nonzeros() const;

  // The matrix values in the pattern's order, to be written before factor.
  double* values();

  // False when the matrix is not positive definite (to rounding).
  bool factor();
  // x = A^-1 x, with A the last factored matrix.
  void solve(double* x);

 private:
  struct state;
  std::unique_ptr<state> state_;
  double flops_ = 0.0;
};

}  // namespace solvix::optim
