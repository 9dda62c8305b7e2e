// Dense Levenberg-Marquardt engine for the small problems of a solve
// (resection, one point, one camera, self-calibration): MINPACK's lmder
// scheme on row-major storage, with tolerances fixed inside optimize.
//
// A problem provides error_flag, log_level, progress_callback and
// compute_cost(x, fvec); optionally compute_jacobian(x, fvec, J) (without
// it the Jacobian comes from forward differences of compute_cost) and
// update_unknown(x, step, x_new) (without it the step is added). The
// Jacobian must be the derivative of the residuals at update_unknown(x, d)
// with respect to d at d = 0.
//
// Stop codes (info, lm_stop): 1-9 normal ends; cost_failed,
// jacobian_failed, update_failed, monitor_failed (the error flag was set
// after the progress callback), more_unknowns_than_residuals, empty_problem;
// jtj_quadratic_failed when the predicted reduction was not finite.
// Non-finite values never pass for convergence: a start without finite
// residuals fails as cost_failed, a non-finite Jacobian as jacobian_failed,
// and a trial without finite residuals counts as infinitely bad (rejected,
// radius cut by 10).
// Exceptions of the problem's operations pass out unchanged.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/block_kernels.h"
#include "solvix/math/sum_of_squares.h"
#include "solvix/optim/lm_stop.h"
#include "solvix/optim/dense_lm_kernels.h"
#include "solvix/optim/trust_region_step_bound.h"

namespace solvix::optim {

template <class P>
concept dense_lm_problem = requires(P& p, const double* cx, double* x) {
  { p.error_flag } -> std::convertible_to<bool>;
  { p.log_level } -> std::convertible_to<std::int32_t>;
  p.progress_callback();
  p.compute_cost(cx, x);
};

// m x n Jacobian, row stride n.
template <class P>
concept dense_lm_analytic_jacobian =
    requires(P& p, const double* cx, math::block_view j) { p.compute_jacobian(cx, cx, j); };

template <class P>
concept dense_lm_custom_update =
    requires(P& p, const double* cx, double* x) { p.update_unknown(cx, cx, x); };

class dense_lm_optimizer {
 public:
  static constexpr double epsmch = 2.220446049250313e-16;

  double xtol = 0.0;          // relative step tolerance
  std::size_t maxfev = 0;     // limit of compute_cost calls
  double ftol = 0.0;          // relative reduction tolerance
  double gtol = 0.0;          // gradient-cosine tolerance
  double diff_step = 0.0;     // relative forward-difference step
  std::size_t nfev = 0;       // compute_cost calls, the initial one included
  std::size_t njev = 0;       // Jacobian evaluations
  std::size_t iter = 0;       // accepted steps
  lm_stop info = lm_stop::none;  // stop code
  std::size_t m = 0;          // residuals
  std::size_t n = 0;          // unknowns
  std::vector<std::size_t> ipvt;  // n: column permutation of the last QR
  // m n + 5n + m: fjac, diag, qtf, wa1, wa2, wa3 (n each), wa4 (m).
  std::vector<double> wa;

  dense_lm_optimizer() = default;
  // Sized for m residuals and n unknowns, everything zero.
  dense_lm_optimizer(std::size_t residuals, std::size_t unknowns);
  dense_lm_optimizer(const dense_lm_optimizer&) = delete;
  dense_lm_optimizer& operator=(const dense_lm_optimizer&) = delete;
  dense_lm_optimizer(dense_lm_optimizer&& other) noexcept { swap(other); }
  dense_lm_optimizer& operator=(dense_lm_optimizer&& other) noexcept {
    swap(other);
    return *this;
  }

  // Minimises |fvec(x)|^2 from x (n doubles, the result on return). fvec
  // (m doubles) holds the residuals at the returned x on a normal end.
  // max_iter limits the accepted steps, 0 for none.
  template <dense_lm_problem P>
  void optimize(P& problem, double* x, double* fvec, std::size_t max_iter);

  // Exchanges every field; the vectors change owner without copying.
  void swap(dense_lm_optimizer& other) noexcept;

 private:
  // The log lines of the engine, each formatted into one buffer and written
  // with "%s" (failures whatever the log level): the text of a failed
  // operation's or a size check's stop code.
  static void log_failure(lm_stop code);
  static void log_error_line(const char* which, double sum, std::size_t terms);
  static void log_step(std::size_t iteration, double cost);
};

namespace dense_lm_detail {

inline double norm(const double* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

inline bool all_finite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace dense_lm_detail

template <dense_lm_problem P>
void dense_lm_optimizer::optimize(P& problem, double* x, double* fvec, std::size_t max_iter) {
  using dense_lm_detail::norm;

  if (m == 0 || n == 0) {
    info = lm_stop::empty_problem;
    log_failure(info);
    return;
  }
  if (n > m) {
    info = lm_stop::more_unknowns_than_residuals;
    log_failure(info);
    return;
  }

  xtol = 1e-8;
  maxfev = 400 * n;
  ftol = 1e-10;
  gtol = 1e-5;
  diff_step = 1e-5;
  info = lm_stop::none;
  nfev = 0;
  njev = 0;
  double par = 0.0;

  double* const fjac = wa.data();
  double* const diag = fjac + m * n;
  double* const qtf = diag + n;
  double* const wa1 = qtf + n;
  double* const wa2 = wa1 + n;
  double* const wa3 = wa2 + n;
  double* const wa4 = wa3 + n;

  auto fail = [&](lm_stop code) {
    info = code;
    log_failure(code);
  };
  auto cost_failed = [&] {
    if (!problem.error_flag) return false;
    fail(lm_stop::cost_failed);
    return true;
  };

  problem.compute_cost(x, fvec);
  nfev = 1;
  if (cost_failed()) return;
  double fnorm = norm(fvec, m);
  // Without finite residuals the gradient test would read as converged.
  if (!std::isfinite(fnorm)) {
    fail(lm_stop::cost_failed);
    return;
  }
  if (problem.log_level < 2) log_error_line("Initial", fnorm * fnorm, m);
  iter = 0;

  double delta = 0.0;
  double xnorm = 0.0;
  for (;;) {
    problem.progress_callback();
    if (problem.error_flag) {
      fail(lm_stop::monitor_failed);
      return;
    }

    const math::block_view jacobian{fjac, n};
    if constexpr (dense_lm_analytic_jacobian<P>) {
      problem.compute_jacobian(x, fvec, jacobian);
      njev += 1;
      if (problem.error_flag) {
        fail(lm_stop::jacobian_failed);
        return;
      }
    } else {
      // Forward differences, one cost evaluation per unknown, perturbing a
      // copy so that x stays intact if an evaluation throws.
      njev += 1;
      std::copy(x, x + n, wa2);
      for (std::size_t j = 0; j < n; ++j) {
        double h = diff_step * std::fabs(x[j]);
        if (h == 0.0) h = diff_step;
        wa2[j] = x[j] + h;
        problem.compute_cost(wa2, wa4);
        nfev += 1;
        wa2[j] = x[j];
        if (cost_failed()) return;
        for (std::size_t i = 0; i < m; ++i) fjac[i * n + j] = (wa4[i] - fvec[i]) / h;
      }
    }
    if (!dense_lm_detail::all_finite(fjac, m * n)) {
      fail(lm_stop::jacobian_failed);
      return;
    }

    qrfac(m, n, fjac, ipvt.data(), wa1, wa2, wa3);

    if (iter == 0) {
      for (std::size_t j = 0; j < n; ++j) {
        diag[j] = wa2[j] == 0.0 ? 1.0 : wa2[j];
        wa3[j] = diag[j] * x[j];
      }
      xnorm = norm(wa3, n);
      delta = 100.0 * xnorm;
      if (delta == 0.0) delta = 100.0;
    }

    std::copy(fvec, fvec + m, wa4);
    for (std::size_t j = 0; j < n; ++j) {
      const double ajj = fjac[j * n + j];
      if (ajj != 0.0) {
        double s = 0.0;
        for (std::size_t i = j; i < m; ++i) s += fjac[i * n + j] * wa4[i];
        const double t = -s / ajj;
        for (std::size_t i = j; i < m; ++i) wa4[i] += fjac[i * n + j] * t;
      }
      fjac[j * n + j] = wa1[j];
      qtf[j] = wa4[j];
    }

    double gnorm = 0.0;
    if (fnorm != 0.0) {
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t l = ipvt[j];
        if (wa2[l] == 0.0) continue;
        double s = 0.0;
        for (std::size_t i = 0; i <= j; ++i) s += fjac[i * n + j] * (qtf[i] / fnorm);
        gnorm = std::max(gnorm, std::fabs(s / wa2[l]));
      }
    }

    bool finish = false;
    if (gnorm < gtol) {
      info = lm_stop::small_gradient;
      finish = true;
    }

    if (!finish) {
      for (std::size_t j = 0; j < n; ++j) diag[j] = std::max(diag[j], wa2[j]);

      double ratio = 0.0;
      do {
        lmpar(n, fjac, ipvt.data(), diag, qtf, delta, par, wa1, wa2, wa3, wa4);
        for (std::size_t j = 0; j < n; ++j) {
          wa1[j] = -wa1[j];
          wa3[j] = diag[j] * wa1[j];
        }
        const double* const p = wa1;
        if constexpr (dense_lm_custom_update<P>) {
          problem.update_unknown(x, p, wa2);
          if (problem.error_flag) {
            fail(lm_stop::update_failed);
            return;
          }
        } else {
          for (std::size_t j = 0; j < n; ++j) wa2[j] = x[j] + p[j];
        }
        const double pnorm = norm(wa3, n);
        if (iter == 0) delta = std::min(delta, pnorm);

        problem.compute_cost(wa2, wa4);
        nfev += 1;
        if (cost_failed()) return;
        double fnorm1 = norm(wa4, m);
        // A trial without finite residuals is as bad as a step can be.
        if (!std::isfinite(fnorm1)) fnorm1 = INFINITY;
        double actred = -1.0;
        if (fnorm1 / 10.0 < fnorm) {
          const double r = fnorm1 / fnorm;
          actred = 1.0 - r * r;
        }

        for (std::size_t j = 0; j < n; ++j) {
          wa3[j] = 0.0;
          const double pj = p[ipvt[j]];
          for (std::size_t i = 0; i <= j; ++i) wa3[i] += fjac[i * n + j] * pj;
        }
        const double temp1 = norm(wa3, n) / fnorm;
        const double temp2 = std::sqrt(par) * pnorm / fnorm;
        const double prered = temp1 * temp1 + 2.0 * temp2 * temp2;
        const double dirder = -(temp1 * temp1 + temp2 * temp2);
        if (!std::isfinite(prered)) {
          info = lm_stop::jtj_quadratic_failed;
          return;
        }
        ratio = prered != 0.0 ? actred / prered : 0.0;

        update_step_bound(ratio, actred, dirder, fnorm, fnorm1, pnorm, delta, par);

        if (ratio >= 1e-4) {
          std::copy(wa2, wa2 + n, x);
          for (std::size_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
          std::copy(wa4, wa4 + m, fvec);
          xnorm = norm(wa2, n);
          fnorm = fnorm1;
          iter += 1;
          if (problem.log_level < 1) log_step(iter, fnorm * fnorm);
        }

        const bool reduction_small =
            std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0;
        if (reduction_small) info = lm_stop::small_reduction;
        if (delta <= xtol * xnorm)
          info = reduction_small ? lm_stop::small_reduction_and_step : lm_stop::small_step;
        if (info != lm_stop::none) {
          finish = true;
          break;
        }
        if (nfev >= maxfev) info = lm_stop::evaluation_limit;
        if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0)
          info = lm_stop::reduction_at_precision;
        if (delta <= epsmch * xnorm) info = lm_stop::step_at_precision;
        if (gnorm <= epsmch) info = lm_stop::gradient_at_precision;
        if (max_iter != 0 && iter >= max_iter) info = lm_stop::iteration_limit;
        if (info != lm_stop::none) {
          finish = true;
          break;
        }
      } while (ratio < 1e-4);
    }

    if (finish) {
      if (problem.log_level < 2) log_error_line("Final", sum_of_squares(fvec, fvec + m), m);
      return;
    }
  }
}

}  // namespace solvix::optim
