#include "solvix/optim/reduced_camera_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Short vectors of doubles: explicit vectors keep the compiler from
// vectorising the kernels below along their inner sum, which costs shuffles.
typedef double double2 __attribute__((vector_size(16)));
typedef double double4 __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__)
#define VISTREL_WIDE_PRODUCT 1
// With 256-bit multiply-adds: four rows at a time, enough independent sums
// to hide the latency of the multiply-adds.
__attribute__((target("avx2,fma"))) void subtract_product_upper_wide(
    const double* y, const double* z, std::size_t rows, std::size_t width, double* out,
    std::size_t stride) {
  constexpr std::size_t panel_width = product_panel_width;
  constexpr std::size_t block_rows = 4;
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  for (std::size_t i = 0; i < rows; i += block_rows) {
    const std::size_t live = std::min(block_rows, rows - i);
    const double* yr[block_rows];
    for (std::size_t r = 0; r < block_rows; ++r) yr[r] = y + (i + std::min(r, live - 1)) * width;
    for (std::size_t panel = i / panel_width; panel < panels; ++panel) {
      const double* zp = z + panel * panel_width * width;
      double4 sums[block_rows][2] = {};
      for (std::size_t t = 0; t < width; ++t) {
        double4 z0, z1;
        std::memcpy(&z0, zp + t * panel_width, sizeof z0);
        std::memcpy(&z1, zp + t * panel_width + 4, sizeof z1);
        for (std::size_t r = 0; r < block_rows; ++r) {
          const double u = yr[r][t];
          sums[r][0] += u * z0;
          sums[r][1] += u * z1;
        }
      }
      const std::size_t j0 = panel * panel_width;
      const std::size_t n = std::min(panel_width, rows - j0);
      for (std::size_t r = 0; r < live; ++r) {
        double* o = out + (i + r) * stride + j0;
        for (std::size_t c = 0; c < n; ++c) o[c] -= sums[r][c / 4][c % 4];
      }
    }
  }
}
#endif

}  // namespace

// Two rows of out by a panel at a time, their sums in registers: every entry
// of out is read and written once per call, whatever the width.
void subtract_product_upper_portable(const double* y, const double* z, std::size_t rows,
                                     std::size_t width, double* out, std::size_t stride) {
  constexpr std::size_t panel_width = product_panel_width;
  static_assert(panel_width == 8, "four pairs a panel");
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  for (std::size_t i = 0; i < rows; i += 2) {
    const bool pair = i + 1 < rows;
    const double* y0 = y + i * width;
    const double* y1 = pair ? y0 + width : y0;
    for (std::size_t panel = i / panel_width; panel < panels; ++panel) {
      const double* zp = z + panel * panel_width * width;
      double2 a0[4] = {}, a1[4] = {};
      for (std::size_t t = 0; t < width; ++t) {
        const double2 u0 = {y0[t], y0[t]}, u1 = {y1[t], y1[t]};
        for (std::size_t c = 0; c < 4; ++c) {
          double2 zc;
          std::memcpy(&zc, zp + t * panel_width + 2 * c, sizeof zc);
          a0[c] += u0 * zc;
          a1[c] += u1 * zc;
        }
      }
      const std::size_t j0 = panel * panel_width;
      const std::size_t n = std::min(panel_width, rows - j0);
      double* out0 = out + i * stride + j0;
      for (std::size_t c = 0; c < n; ++c) out0[c] -= a0[c / 2][c % 2];
      if (pair) {
        double* out1 = out0 + stride;
        for (std::size_t c = 0; c < n; ++c) out1[c] -= a1[c / 2][c % 2];
      }
    }
  }
}

void subtract_product_upper(const double* y, const double* z, std::size_t rows,
                            std::size_t width, double* out, std::size_t stride) {
#ifdef VISTREL_WIDE_PRODUCT
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (wide) {
    subtract_product_upper_wide(y, z, rows, width, out, stride);
    return;
  }
#endif
  subtract_product_upper_portable(y, z, rows, width, out, stride);
}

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

bool reduced_camera_system::factor(reduced_system_workspace& work) {
  const std::size_t n = static_cast<std::size_t>(n_);
  method_ = method::none;
  rank_ = 0;
  if (!all_finite(a_.get(), n * n)) return false;
  if (n_ == 0) {
    method_ = method::cholesky;
    return true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    diagonal_[i] = a_[i * n + i];
    scale_[i] = diagonal_[i] > 0.0 ? 1.0 / std::sqrt(diagonal_[i]) : 1.0;
  }
  restore_upper(true);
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
      rank_ = n_;
      return true;
    }
  }
  restore_upper(true);

  dsytrf_("L", &n_, a_.get(), &n_, pivots_.data(), work.sytrf_work.get(), &work.sytrf_lwork,
          &info, 1);
  if (info == 0) {
    dsycon_("L", &n_, a_.get(), &n_, pivots_.data(), &anorm, &rcond,
            work.condition_work.data(), work.condition_iwork.data(), &info, 1);
    if (info == 0 && rcond >= min_rcond) {
      method_ = method::bunch_kaufman;
      rank_ = n_;
      return true;
    }
  }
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
      for (std::size_t i = 0; i < n; ++i) z[i] = r[i] * scale_[i];
      dpotrs_("L", &n_, &one, a_.get(), &n_, z, &n_, &info, 1);
      break;
    case method::bunch_kaufman:
      for (std::size_t i = 0; i < n; ++i) z[i] = r[i] * scale_[i];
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
  return all_finite(z, n) ? solve_status::ok : solve_status::not_finite;
}

}  // namespace solvix::optim
