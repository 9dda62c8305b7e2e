// The reduced camera system S z = r of a bundle adjuster: a dense symmetric
// matrix of the camera-side unknowns, factored once and solved many times.
//
// S is positive semi-definite in exact arithmetic. A Cholesky factor serves
// when its condition estimate is sound, a Bunch-Kaufman LDL^T factor when
// rounding has made S slightly indefinite, and otherwise an SVD solve
// (DGELSS, rcond -1) gives the minimum-norm least-squares solution and the
// numerical rank. The first two are accepted only with a reciprocal condition
// number of at least 1000 eps, estimated on S equilibrated by its diagonal
// (the scales of the unknowns say nothing about rank), so both give the
// solution the SVD would and full rank.
//
// When the caller knows a basis Z of S's null space (orthonormal columns,
// each nonzero on one contiguous run of unknowns), the two factors are
// tried on S + Z A Z^T instead (A a positive diagonal as stiff as S), which
// is regular; solving it for r less its part along Z, and taking that part
// out of the answer once more for the rounding, gives the minimum-norm
// solution S^+ r that the SVD would, at the price of a Cholesky factor. The
// rank is then n minus the columns of Z. The SVD, when still needed, runs on
// S itself.
//
// Where S is sparse (long shots whose tracks are short) it can be held by
// its pattern instead (allocate_sparse): the first try is then a supernodal
// sparse Cholesky of the same equilibrated matrix, accepted by the same
// condition test (estimated by the same 1-norm estimator); a system it
// rejects is spread into the dense storage and goes the dense way, so the
// fallbacks stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "solvix/optim/sparse_cholesky.h"

namespace solvix::optim {

// Scratch shared by the systems of one adjuster (only one is solved at a
// time): the DGELSS buffer and the condition estimators' work. The DGELSS
// and Bunch-Kaufman buffers serve only the fallbacks and are left unwritten,
// so their pages take memory only once a fallback runs.
class reduced_system_workspace {
 public:
  // Sizes everything for systems of order n. Throws std::runtime_error
  // "sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed" when a
  // workspace query fails.
  void allocate(int n);

  std::unique_ptr<double[]> gelss;  // right side, singular values, copy of S, work
  int gelss_lwork = 0;
  std::unique_ptr<double[]> sytrf_work;
  int sytrf_lwork = 0;
  std::vector<double> condition_work;
  std::vector<int> condition_iwork;
};

// Columns of a null basis: column k is values[k length, (k + 1) length)
// placed at unknowns [offsets[k], offsets[k] + length), zero elsewhere.
struct reduced_null_basis {
  const double* values = nullptr;
  const std::size_t* offsets = nullptr;
  std::size_t count = 0;
  std::size_t length = 0;
};

// How an adjuster holds its reduced systems.
enum class reduced_storage : std::uint8_t { automatic, dense, sparse };

// The pattern of a sparse S: the upper triangle by columns (column_start has
// n + 1 entries, rows ascending, the diagonal present).
struct reduced_pattern {
  std::vector<int> column_start;
  std::vector<int> row_index;
};

class reduced_camera_system {
 public:
  enum class method : std::uint8_t { none, cholesky, bunch_kaufman, svd, sparse_cholesky };
  enum class solve_status : std::uint8_t { ok, not_finite, svd_failed };

  // Sizes the system; the matrix is left unwritten (its pages take memory
  // only when it is first assembled).
  void allocate(int n);
  // Sizes it for S held by its pattern, which is ordered and analysed here
  // (once: the pattern does not change). The dense storage is reserved for
  // a fallback and takes memory only if one runs.
  void allocate_sparse(int n, const reduced_pattern& pattern);

  int order() const { return n_; }
  bool is_sparse() const { return sparse_ != nullptr; }
  // Row-major n x n storage to assemble the whole symmetric S into; every
  // entry is to be written before factor. Dense systems only.
  double* matrix() { return a_.get(); }
  const double* matrix() const { return a_.get(); }
  // A sparse system's values, in its pattern's order, to be written (every
  // one) before factor; and its pattern.
  double* sparse_values() { return values_.data(); }
  const reduced_pattern& pattern() const { return pattern_; }
  // Flops of the sparse factor, and of the dense one (n^3 / 3).
  double sparse_factor_flops() const { return sparse_ ? sparse_->factor_flops() : 0.0; }

  // Factors the assembled S. False, S left as assembled, when S holds a
  // non-finite value (a dense S is read from its upper triangle). A null
  // basis, when given, must stay unchanged until the last solve of this
  // factor; one that runs past the order throws std::invalid_argument.
  bool factor(reduced_system_workspace& work, const reduced_null_basis* null_basis = nullptr);

  // z = S^+ r. r and z may be the same array.
  solve_status solve(const double* r, double* z, reduced_system_workspace& work);

  method used() const { return method_; }
  // The factor served by the dense storage (also a sparse system's fallback).
  bool dense_factor() const { return method_ != method::sparse_cholesky; }
  // The rank: n for the factored paths (less the null basis's columns when
  // one served), the rank DGELSS reported otherwise.
  std::int64_t rank() const { return rank_; }

 private:
  // Above this order a dense Cholesky solve goes by two plain triangular
  // solves.
  static constexpr int plain_solve_order = 128;

  void restore_upper(bool equilibrated);
  void triangular_solves(double* x) const;
  double upper_one_norm(double* sums) const;
  bool factor_dense(reduced_system_workspace& work);
  // The sparse first try: true when the sparse Cholesky factor serves.
  bool factor_sparse(reduced_system_workspace& work);
  void add_sparse_null_basis(double* values) const;
  // Calls add(i, j, term), i <= j, for each entry of the null basis, scaled
  // to S and equilibrated: each column enters as a_k z_k z_k^T with a_k the
  // mean diagonal of S over its run, so the added direction is as stiff as
  // S's own and the factor stays well conditioned whatever the scale of the
  // unknowns.
  template <class Add>
  void visit_null_terms(Add&& add) const {
    const reduced_null_basis& z = *null_basis_;
    for (std::size_t k = 0; k < z.count; ++k) {
      const double* v = z.values + k * z.length;
      const std::size_t o = z.offsets[k];
      double stiffness = 0.0;
      for (std::size_t i = 0; i < z.length; ++i) stiffness += diagonal_[o + i];
      stiffness = stiffness > 0.0 ? stiffness / static_cast<double>(z.length) : 1.0;
      for (std::size_t i = 0; i < z.length; ++i)
        for (std::size_t j = i; j < z.length; ++j)
          add(o + i, o + j, stiffness * v[i] * scale_[o + i] * v[j] * scale_[o + j]);
    }
  }
  // Spreads the sparse values into the dense storage, both triangles.
  void spread_to_dense();
  // Adds the null basis, scaled to S, to the equilibrated upper triangle.
  void add_null_basis();
  void remove_null_part(double* x) const;

  struct matrix_free {
    void operator()(double* p) const noexcept;
  };

  int n_ = 0;
  std::unique_ptr<double[], matrix_free> a_;
  std::vector<double> diagonal_;
  std::vector<double> scale_;
  std::vector<int> pivots_;
  method method_ = method::none;
  std::int64_t rank_ = 0;
  const reduced_null_basis* null_basis_ = nullptr;  // in the factor, when it served
  reduced_pattern pattern_;
  std::vector<double> values_;              // the sparse S as assembled
  std::unique_ptr<sparse_cholesky> sparse_;  // holds the equilibrated values and the factor
};

}  // namespace solvix::optim
