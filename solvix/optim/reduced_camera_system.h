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
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

class reduced_camera_system {
 public:
  enum class method : std::uint8_t { none, cholesky, bunch_kaufman, svd };
  enum class solve_status : std::uint8_t { ok, not_finite, svd_failed };

  // Sizes the system; the matrix is left unwritten (its pages take memory
  // only when it is first assembled).
  void allocate(int n);

  int order() const { return n_; }
  // Row-major n x n storage to assemble the whole symmetric S into; every
  // entry is to be written before factor.
  double* matrix() { return a_.get(); }
  const double* matrix() const { return a_.get(); }

  // Factors the assembled S. False when S holds a non-finite value. A null
  // basis, when given, must stay unchanged until the last solve of this
  // factor; one that runs past the order throws std::invalid_argument.
  bool factor(reduced_system_workspace& work, const reduced_null_basis* null_basis = nullptr);

  // z = S^+ r. r and z may be the same array.
  solve_status solve(const double* r, double* z, reduced_system_workspace& work);

  method used() const { return method_; }
  // The rank: n for the factored paths (less the null basis's columns when
  // one served), the rank DGELSS reported otherwise.
  std::int64_t rank() const { return rank_; }

 private:
  void restore_upper(bool equilibrated);
  // Adds the null basis, scaled to S, to the equilibrated upper triangle.
  void add_null_basis();
  void remove_null_part(double* x) const;

  int n_ = 0;
  std::unique_ptr<double[]> a_;
  std::vector<double> diagonal_;
  std::vector<double> scale_;
  std::vector<int> pivots_;
  method method_ = method::none;
  std::int64_t rank_ = 0;
  const reduced_null_basis* null_basis_ = nullptr;  // in the factor, when it served
};

}  // namespace solvix::optim
