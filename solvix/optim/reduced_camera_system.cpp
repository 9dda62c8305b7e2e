#include "solvix/optim/reduced_camera_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"

namespace solvix::optim {

namespace {

constexpr double epsmch = 2.220446049250313e-16;
constexpr double min_rcond = 1000.0 * epsmch;

[[noreturn]] void setup_failed() {
  throw std::runtime_error("sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed");
}

constexpr std::size_t huge_page = std::size_t{2} << 20;

// A dense S of a few thousand unknowns spans tens of MiB that the factor
// sweeps column by column: on 4 KiB pages nearly every step to the next
// column misses the TLB, and the first assembly faults every 4 KiB. Such an
// S asks for huge pages, on whole huge pages of its own.
double* allocate_matrix(std::size_t entries) {
  const std::size_t bytes = std::max<std::size_t>(entries, 1) * sizeof(double);
  const bool huge = bytes >= huge_page;
  const std::size_t rounded = huge ? (bytes + huge_page - 1) / huge_page * huge_page : bytes;
  void* p = huge ? std::aligned_alloc(huge_page, rounded) : std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A hint: refused, S keeps ordinary pages.
  if (huge) (void)madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return static_cast<double*>(p);
}

// Without an early exit, so the scan of a whole matrix vectorises.
bool all_finite(const double* v, std::size_t n) {
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) finite &= std::isfinite(v[i]);
  return finite;
}

// The reciprocal condition estimate of A from its 1-norm and ||A^-1||_1 as
// DLACN2 estimates it, `solve` applying A^-1 to a vector in place.
template <class Solve>
double reciprocal_condition(int n, double anorm, reduced_system_workspace& work, Solve&& solve) {
  double* v = work.condition_work.data();
  double* x = v + n;
  int kase = 0, isave[3] = {0, 0, 0};
  double inverse_norm = 0.0;
  for (;;) {
    dlacn2_(&n, v, x, work.condition_iwork.data(), &inverse_norm, &kase, isave);
    if (kase == 0) break;
    solve(x);
  }
  return inverse_norm > 0.0 && anorm > 0.0 ? (1.0 / inverse_norm) / anorm : 0.0;
}

}  // namespace

void reduced_camera_system::matrix_free::operator()(double* p) const noexcept { std::free(p); }

void reduced_system_workspace::allocate(int n) {
  const int one = 1;
  const int ld = std::max(n, 1);
  const double rcond = -1.0;
  int rank = 0;
  // The queries read no matrix; the dummies only stand for it.
  double dummy[3] = {0.0, 0.0, 0.0};
  int dummy_pivot = 0;
  const math::workspace_query gelss_query = math::query_workspace(
      [&](double* w, const int* lwork, int* info) {
        dgelss_(&n, &n, &one, dummy, &ld, dummy + 1, &ld, dummy + 2, &rcond, &rank, w, lwork,
                info);
      });
  if (gelss_query.info != 0) setup_failed();
  gelss_lwork = gelss_query.lwork;
  const std::size_t nn = static_cast<std::size_t>(n);
  gelss = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(gelss_lwork) +
                                                   (nn + 2) * nn);

  const math::workspace_query sytrf_query =
      math::query_workspace([&](double* w, const int* lwork, int* info) {
        dsytrf_("L", &n, dummy, &ld, &dummy_pivot, w, lwork, info, 1);
      });
  if (sytrf_query.info != 0) setup_failed();
  sytrf_lwork = sytrf_query.lwork;
  sytrf_work = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(sytrf_lwork));
  condition_work.assign(3 * nn + 1, 0.0);
  condition_iwork.assign(nn + 1, 0);
}

void reduced_camera_system::allocate(int n) {
  sparse_.reset();
  pattern_ = {};
  values_.clear();
  n_ = n;
  const std::size_t nn = static_cast<std::size_t>(n);
  a_.reset(allocate_matrix(nn * nn));
  diagonal_.assign(nn, 0.0);
  scale_.assign(nn, 1.0);
  pivots_.assign(nn + 1, 0);
  method_ = method::none;
  rank_ = 0;
}

void reduced_camera_system::allocate_sparse(int n, const reduced_pattern& pattern) {
  allocate(n);
  pattern_ = pattern;
  values_.assign(static_cast<std::size_t>(pattern_.column_start[static_cast<std::size_t>(n)]), 0.0);
  sparse_ = std::make_unique<sparse_cholesky>();
  sparse_->analyse(n, pattern_.column_start, pattern_.row_index);
}

// LAPACK sees the row-major array as column-major, that is as S itself; its
// lower triangle is our upper one. The factors are formed there, from the
// equilibrated matrix D S D (D = diag(S)^-1/2), so the condition estimate
// judges S apart from the scales of its unknowns; our strict lower triangle
// keeps S itself.
void reduced_camera_system::restore_upper(bool equilibrated) {
  const std::size_t n = static_cast<std::size_t>(n_);
  const auto scale = [&](std::size_t i) { return equilibrated ? scale_[i] : 1.0; };
  for (std::size_t i = 0; i < n; ++i) a_[i * n + i] = diagonal_[i] * scale(i) * scale(i);
  // By tiles, so the column-wise reads stay in cache.
  constexpr std::size_t tile = 32;
  for (std::size_t ib = 0; ib < n; ib += tile)
    for (std::size_t jb = ib; jb < n; jb += tile)
      for (std::size_t i = ib; i < std::min(ib + tile, n); ++i)
        for (std::size_t j = std::max(jb, i + 1); j < std::min(jb + tile, n); ++j)
          a_[i * n + j] = a_[j * n + i] * scale(i) * scale(j);
}

// The 1-norm of the symmetric matrix our upper triangle holds, its largest
// column sum of magnitudes.
double reduced_camera_system::upper_one_norm(double* sums) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  std::fill(sums, sums + n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = a_.get() + i * n;
    double across = std::abs(row[i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      const double v = std::abs(row[j]);
      across += v;
      sums[j] += v;
    }
    sums[i] += across;
  }
  double norm = 0.0;
  for (std::size_t j = 0; j < n; ++j) norm = std::max(norm, sums[j]);
  return norm;
}

void reduced_camera_system::add_null_basis() {
  const std::size_t n = static_cast<std::size_t>(n_);
  visit_null_terms([&](std::size_t i, std::size_t j, double term) { a_[i * n + j] += term; });
}

// x -= Z (Z^T x).
void reduced_camera_system::remove_null_part(double* x) const {
  const reduced_null_basis& basis = *null_basis_;
  for (std::size_t k = 0; k < basis.count; ++k) {
    const double* v = basis.values + k * basis.length;
    double* xk = x + basis.offsets[k];
    double along = 0.0;
    for (std::size_t i = 0; i < basis.length; ++i) along += v[i] * xk[i];
    for (std::size_t i = 0; i < basis.length; ++i) xk[i] -= along * v[i];
  }
}

// x = (L L^T)^-1 x with the dense Cholesky factor.
void reduced_camera_system::triangular_solves(double* x) const {
  const int one = 1;
  dtrsv_("L", "N", "N", &n_, a_.get(), &n_, x, &one, 1, 1, 1);
  dtrsv_("L", "T", "N", &n_, a_.get(), &n_, x, &one, 1, 1, 1);
}

bool reduced_camera_system::factor(reduced_system_workspace& work,
                                   const reduced_null_basis* null_basis) {
  const std::size_t n = static_cast<std::size_t>(n_);
  method_ = method::none;
  rank_ = 0;
  null_basis_ = null_basis && null_basis->count ? null_basis : nullptr;
  if (null_basis_)
    for (std::size_t k = 0; k < null_basis_->count; ++k)
      if (null_basis_->offsets[k] + null_basis_->length > n)
        throw std::invalid_argument("reduced_camera_system::factor(): null basis past the system");
  if (sparse_) {
    if (!all_finite(values_.data(), values_.size())) return false;
    if (n_ > 0 && factor_sparse(work)) return true;
    spread_to_dense();
  }
  return factor_dense(work);
}

bool reduced_camera_system::factor_sparse(reduced_system_workspace& work) {
  const std::size_t n = static_cast<std::size_t>(n_);
  const int* start = pattern_.column_start.data();
  const int* rows = pattern_.row_index.data();
  for (std::size_t j = 0; j < n; ++j) {
    diagonal_[j] = values_[static_cast<std::size_t>(start[j + 1] - 1)];
    scale_[j] = diagonal_[j] > 0.0 ? 1.0 / std::sqrt(diagonal_[j]) : 1.0;
  }
  // The same equilibrated matrix the dense path factors.
  double* v = sparse_->values();
  for (std::size_t j = 0; j < n; ++j)
    for (int k = start[j]; k < start[j + 1]; ++k) {
      const std::size_t i = static_cast<std::size_t>(rows[k]);
      v[k] = i == j ? diagonal_[j] * scale_[j] * scale_[j] : values_[static_cast<std::size_t>(k)] * (scale_[i] * scale_[j]);
    }
  if (null_basis_) add_sparse_null_basis(v);
  double* sums = work.condition_work.data();
  std::fill(sums, sums + n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (int k = start[j]; k < start[j + 1]; ++k) {
      const std::size_t i = static_cast<std::size_t>(rows[k]);
      sums[j] += std::abs(v[k]);
      if (i != j) sums[i] += std::abs(v[k]);
    }
  double anorm = 0.0;
  for (std::size_t j = 0; j < n; ++j) anorm = std::max(anorm, sums[j]);
  if (!sparse_->factor()) return false;
  const double rcond =
      reciprocal_condition(n_, anorm, work, [&](double* x) { sparse_->solve(x); });
  if (!(rcond >= min_rcond)) return false;
  method_ = method::sparse_cholesky;
  rank_ = n_ - static_cast<std::int64_t>(null_basis_ ? null_basis_->count : 0);
  return true;
}

void reduced_camera_system::add_sparse_null_basis(double* values) const {
  const int* start = pattern_.column_start.data();
  // Column j ends with the rows of its block up to j: the upper part of it.
  visit_null_terms([&](std::size_t i, std::size_t j, double term) {
    values[static_cast<std::size_t>(start[j + 1]) - 1 - (j - i)] += term;
  });
}

void reduced_camera_system::spread_to_dense() {
  const std::size_t n = static_cast<std::size_t>(n_);
  const int* start = pattern_.column_start.data();
  const int* rows = pattern_.row_index.data();
  std::fill(a_.get(), a_.get() + n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (int k = start[j]; k < start[j + 1]; ++k) {
      const std::size_t i = static_cast<std::size_t>(rows[k]);
      a_[i * n + j] = a_[j * n + i] = values_[static_cast<std::size_t>(k)];
    }
}

bool reduced_camera_system::factor_dense(reduced_system_workspace& work) {
  const std::size_t n = static_cast<std::size_t>(n_);
  if (n_ == 0) {
    method_ = method::cholesky;
    return true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    diagonal_[i] = a_[i * n + i];
    scale_[i] = diagonal_[i] > 0.0 ? 1.0 / std::sqrt(diagonal_[i]) : 1.0;
  }
  const std::int64_t factored_rank =
      n_ - static_cast<std::int64_t>(null_basis_ ? null_basis_->count : 0);
  auto equilibrate = [&] {
    restore_upper(true);
    if (null_basis_) add_null_basis();
  };
  // The first try scales our upper triangle, which holds S, where it is, row
  // by row, and without a null basis sums its 1-norm on the way; the
  // fallbacks restore it from the lower one. The same pass checks that S is
  // finite (its lower triangle mirrors the upper one), sparing a pass over
  // all n^2 entries.
  double* sums = work.condition_work.data();
  std::fill(sums, sums + n, 0.0);
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) {
    double* row = a_.get() + i * n;
    const double si = scale_[i];
    finite &= std::isfinite(diagonal_[i]);
    row[i] = diagonal_[i] * si * si;
    double across = std::abs(row[i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      finite &= std::isfinite(row[j]);
      row[j] *= si * scale_[j];
      const double v = std::abs(row[j]);
      across += v;
      sums[j] += v;
    }
    sums[i] += across;
  }
  if (!finite) {
    restore_upper(false);
    return false;
  }
  double anorm = *std::max_element(sums, sums + n);
  if (null_basis_) {
    add_null_basis();
    anorm = upper_one_norm(sums);
  }

  int info = 0;
  double rcond = 0.0;
  dpotrf_("L", &n_, a_.get(), &n_, &info, 1);
  if (info == 0) {
    // DPOCON's estimate, its solves by plain triangular solves: its guarded
    // column-by-column solves only matter near overflow, where the estimate
    // is far below the bound anyway.
    rcond = reciprocal_condition(n_, anorm, work, [&](double* x) { triangular_solves(x); });
    if (rcond >= min_rcond) {
      method_ = method::cholesky;
      rank_ = factored_rank;
      return true;
    }
  }
  equilibrate();

  dsytrf_("L", &n_, a_.get(), &n_, pivots_.data(), work.sytrf_work.get(), &work.sytrf_lwork,
          &info, 1);
  if (info == 0) {
    dsycon_("L", &n_, a_.get(), &n_, pivots_.data(), &anorm, &rcond,
            work.condition_work.data(), work.condition_iwork.data(), &info, 1);
    if (info == 0 && rcond >= min_rcond) {
      method_ = method::bunch_kaufman;
      rank_ = factored_rank;
      return true;
    }
  }
  null_basis_ = nullptr;
  restore_upper(false);
  method_ = method::svd;
  return true;
}

reduced_camera_system::solve_status reduced_camera_system::solve(
    const double* r, double* z, reduced_system_workspace& work) {
  const std::size_t n = static_cast<std::size_t>(n_);
  if (!all_finite(r, n)) return solve_status::not_finite;
  if (n_ == 0) return solve_status::ok;
  const int one = 1;
  int info = 0;
  switch (method_) {
    case method::sparse_cholesky:
      std::copy(r, r + n, z);
      if (null_basis_) remove_null_part(z);
      for (std::size_t i = 0; i < n; ++i) z[i] *= scale_[i];
      sparse_->solve(z);
      break;
    case method::cholesky:
      std::copy(r, r + n, z);
      if (null_basis_) remove_null_part(z);
      for (std::size_t i = 0; i < n; ++i) z[i] *= scale_[i];
      // For one right side DPOTRS's blocked solves pack the factor, which
      // on a large system takes longer than the solve itself; small systems
      // keep it, and their results as they were.
      if (n_ > plain_solve_order)
        triangular_solves(z);
      else
        dpotrs_("L", &n_, &one, a_.get(), &n_, z, &n_, &info, 1);
      break;
    case method::bunch_kaufman:
      std::copy(r, r + n, z);
      if (null_basis_) remove_null_part(z);
      for (std::size_t i = 0; i < n; ++i) z[i] *= scale_[i];
      dsytrs_("L", &n_, &one, a_.get(), &n_, pivots_.data(), z, &n_, &info, 1);
      break;
    case method::svd:
    case method::none: {
      double* rhs = work.gelss.get();
      double* singular = rhs + n;
      double* copy = singular + n;
      double* lapack_work = copy + n * n;
      std::copy(r, r + n, rhs);
      std::copy(a_.get(), a_.get() + n * n, copy);
      const double rcond = -1.0;
      int rank = 0;
      dgelss_(&n_, &n_, &one, copy, &n_, rhs, &n_, singular, &rcond, &rank, lapack_work,
              &work.gelss_lwork, &info);
      if (info != 0) return solve_status::svd_failed;
      rank_ = rank;
      std::copy(rhs, rhs + n, z);
      break;
    }
  }
  if (info != 0) return solve_status::not_finite;
  if (method_ != method::svd)
    for (std::size_t i = 0; i < n; ++i) z[i] *= scale_[i];
  // The null part is taken out of the right side before the solve, where
  // it would only cancel against y's, and out of y after, for the rounding.
  if (null_basis_) remove_null_part(z);
  return all_finite(z, n) ? solve_status::ok : solve_status::not_finite;
}

}  // namespace solvix::optim
