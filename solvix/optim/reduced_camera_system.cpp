#include "solvix/optim/reduced_camera_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"

namespace solvix::optim {

namespace {

constexpr double epsmch = 2.220446049250313e-16;
constexpr double min_rcond = 1000.0 * epsmch;

[[noreturn]] void setup_failed() {
  throw std::runtime_error("sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed");
}

bool all_finite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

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
  n_ = n;
  const std::size_t nn = static_cast<std::size_t>(n);
  a_ = std::make_unique_for_overwrite<double[]>(nn * nn);
  diagonal_.assign(nn, 0.0);
  scale_.assign(nn, 1.0);
  pivots_.assign(nn + 1, 0);
  method_ = method::none;
  rank_ = 0;
}

// LAPACK sees the row-major array as column-major, that is as S itself; its
// lower triangle is our upper one. The factors are formed there, from the
// equilibrated matrix D S D (D = diag(S)^-1/2), so the condition estimate
// judges S apart from the scales of its unknowns; our strict lower triangle
// keeps S itself.
void reduced_camera_system::restore_upper(bool equilibrated) {
  const std::size_t n = static_cast<std::size_t>(n_);
  for (std::size_t i = 0; i < n; ++i) {
    const double di = equilibrated ? scale_[i] : 1.0;
    a_[i * n + i] = diagonal_[i] * di * di;
    for (std::size_t j = i + 1; j < n; ++j)
      a_[i * n + j] = a_[j * n + i] * di * (equilibrated ? scale_[j] : 1.0);
  }
}

// Each column enters as a_k z_k z_k^T with a_k the mean diagonal of S over
// its run, so the added direction is as stiff as S's own: the factor stays
// well conditioned whatever the scale of the unknowns.
void reduced_camera_system::add_null_basis() {
  const std::size_t n = static_cast<std::size_t>(n_);
  const reduced_null_basis& z = *null_basis_;
  for (std::size_t k = 0; k < z.count; ++k) {
    const double* v = z.values + k * z.length;
    const std::size_t o = z.offsets[k];
    double stiffness = 0.0;
    for (std::size_t i = 0; i < z.length; ++i) stiffness += diagonal_[o + i];
    stiffness = stiffness > 0.0 ? stiffness / static_cast<double>(z.length) : 1.0;
    for (std::size_t i = 0; i < z.length; ++i)
      for (std::size_t j = i; j < z.length; ++j)
        a_[(o + i) * n + o + j] += stiffness * v[i] * scale_[o + i] * v[j] * scale_[o + j];
  }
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
  if (!all_finite(a_.get(), n * n)) return false;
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
  equilibrate();
  const double anorm =
      dlansy_("1", "L", &n_, a_.get(), &n_, work.condition_work.data(), 1, 1);

  int info = 0;
  double rcond = 0.0;
  dpotrf_("L", &n_, a_.get(), &n_, &info, 1);
  if (info == 0) {
    dpocon_("L", &n_, a_.get(), &n_, &anorm, &rcond, work.condition_work.data(),
            work.condition_iwork.data(), &info, 1);
    if (info == 0 && rcond >= min_rcond) {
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
    case method::cholesky:
      std::copy(r, r + n, z);
      if (null_basis_) remove_null_part(z);
      for (std::size_t i = 0; i < n; ++i) z[i] *= scale_[i];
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
