// Sparse Levenberg-Marquardt engine: MINPACK's lmder trust-region scheme
// restated on the normal equations, so the engine never holds the Jacobian.
// Everything it needs of J goes through the problem's callbacks; the problem
// keeps J^T J in whatever block form suits it and solves the damped system
// itself.
//
// One template serves every problem type. A problem reports failure only by
// raising its error flag; the engine reads the flag after each callback and
// stops with that callback's code (see stop_condition for the table). The
// engine catches nothing: what a callback or the progress function throws
// (a cancelled solve) leaves the run as it is.
//
// x and fvec hold the last accepted unknowns and their residuals whatever the
// stop code; a failed trial never reaches them.
//
// Non-finite values never pass for convergence: a start without finite
// residuals stops with code 10, a trial without them counts as infinitely
// bad (rejected, radius cut by 10), and a non-finite predicted reduction
// stops with code 18.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>

#include "solvix/optim/sparse_lm_control.h"
#include "solvix/optim/trust_region_step_bound.h"

namespace solvix::optim {

struct sparse_lm_optimizer {
  static constexpr double epsmch = 2.220446049250313e-16;
  static constexpr double dwarf = 2.2250738585072014e-308;

  // What the engine asks of a problem. Every pointer argument covers n
  // unknowns or m residuals of the control record. Stated here rather than
  // in the concept itself so that a problem may keep its callbacks private
  // and befriend the engine.
  template <class P>
  static constexpr bool accepts = requires(P& p, const double* cx, double* x, std::uint64_t k,
                                           double v) {
    { p.error_flag } -> std::convertible_to<bool>;
    // Invoked once after every linear solve inside lmpar; may throw to cancel.
    p.progress_callback();
    // Residuals at cx into x.                                     code 10
    p.compute_cost(cx, x);
    // Logs the starting sum of squares of the residuals.          code 23
    p.report_initial_residual(cx);
    // Progress and cancellation hook, once per outer iteration.    code 13
    p.monitor_progress();
    // Evaluates J at the unknowns (residuals given) and its J^T J. code 11
    p.compute_sparse_jacobian(cx, cx);
    // Euclidean norm of every column of J.                         code 16
    p.j_norm(x);
    // g = J^T fvec.                                                code 17
    p.jtf(cx, x);
    // Following solves use J^T J + diag(d); d's storage is reused for the
    // solution, so take what is needed at once.                    code 19
    p.update_pinv_jtj_diag(x);
    // Least-squares solution of (J^T J + diag(d)) out = b.         code 20
    p.pinv_jtj_x(cx, x);
    // Whether the system last solved had full rank.                code 21
    { p.j_fullrank() } -> std::convertible_to<bool>;
    // b^T (J^T J + diag(d))^+ b.                                   code 22
    { p.pinv_jtj_quadratic(cx) } -> std::convertible_to<double>;
    // out = x (+) step.                                            code 12
    p.update_unknown(cx, cx, x);
    // p^T J^T J p with the undamped J^T J.                         code 18
    { p.jtj_quadratic(cx) } -> std::convertible_to<double>;
    // Logs an accepted step: its number and the new sum of squares. code 24
    p.report_iteration_residual(k, v);
    // Logs the final sum of squares of the residuals.              code 25
    p.report_final_residual(cx);
  };

  // Minimises |fvec(x)|^2 from x. control carries the tolerances, maxfev,
  // m, n and a work vector of at least 5n + m doubles; max_iter limits the
  // accepted steps (0: no limit). The outcome is control.info.
  template <class P>
    requires sparse_lm_optimizer::accepts<P>
  static void optimize(sparse_lm_control& control, P& problem, double* x, double* fvec,
                       std::uint64_t max_iter);

  // LM parameter for the trust radius delta: out receives the solution of
  // (J^T J + par D^2) out = g with D = diag(diag). par is carried from call
  // to call. Returns none, or the failure of update_pinv_jtj_diag,
  // pinv_jtj_x, j_fullrank or pinv_jtj_quadratic.
  template <class P>
    requires sparse_lm_optimizer::accepts<P>
  static lm_stop lmpar(sparse_lm_control& control, P& problem, const double* diag,
                              const double* g, double delta, double& par, double* out);

  // Fixed text of the record's stop code; "unknown error code" past 26.
  static const char* stop_condition(const sparse_lm_control& control);
};

// A problem the engine can run, whether its callbacks are public or private
// with sparse_lm_optimizer a friend.
template <class P>
concept sparse_lm_problem = sparse_lm_optimizer::accepts<P>;

namespace sparse_lm_detail {

inline double norm(const double* v, std::uint64_t n) {
  double s = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

inline double scaled_norm(const double* d, const double* v, std::uint64_t n) {
  double s = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double t = d[i] * v[i];
    s += t * t;
  }
  return std::sqrt(s);
}

}  // namespace sparse_lm_detail

template <class P>
  requires sparse_lm_optimizer::accepts<P>
lm_stop sparse_lm_optimizer::lmpar(sparse_lm_control& control, P& problem,
                                         const double* diag, const double* g, double delta,
                                         double& par, double* out) {
  using sparse_lm_detail::scaled_norm;
  const std::uint64_t n = control.n;

  // Gauss-Newton direction.
  std::fill(out, out + n, 0.0);
  problem.update_pinv_jtj_diag(out);
  if (problem.error_flag) return lm_stop::update_pinv_jtj_diag_failed;
  problem.pinv_jtj_x(g, out);
  if (problem.error_flag) return lm_stop::pinv_jtj_x_failed;
  problem.progress_callback();

  double dxnorm = scaled_norm(diag, out, n);
  double fp = dxnorm - delta;
  if (fp <= 0.1 * delta) {
    par = 0.0;
    return lm_stop::none;
  }

  const bool full_rank = problem.j_fullrank();
  if (problem.error_flag) return lm_stop::j_fullrank_failed;
  double parl = 0.0;
  if (full_rank) {
    for (std::uint64_t j = 0; j < n; ++j) out[j] *= diag[j] * diag[j];
    const double q = problem.pinv_jtj_quadratic(out);
    if (problem.error_flag) return lm_stop::pinv_jtj_quadratic_failed;
    parl = (fp / delta) / (q / (dxnorm * dxnorm));
  }

  // Unlike the dense kernel, the upper bound scales g by diag.
  const double gn = scaled_norm(diag, g, n);
  double paru = gn / delta;
  if (paru == 0.0) paru = dwarf / std::min(0.1, delta);

  par = std::min(paru, std::max(parl, par));
  if (par == 0.0) par = gn / dxnorm;

  for (int k = 1;; ++k) {
    if (par == 0.0) par = std::max(0.001 * paru, dwarf);
    for (std::uint64_t j = 0; j < n; ++j) out[j] = par * diag[j] * diag[j];
    problem.update_pinv_jtj_diag(out);
    if (problem.error_flag) return lm_stop::update_pinv_jtj_diag_failed;
    problem.pinv_jtj_x(g, out);
    if (problem.error_flag) return lm_stop::pinv_jtj_x_failed;
    problem.progress_callback();

    dxnorm = scaled_norm(diag, out, n);
    const double previous = fp;
    fp = dxnorm - delta;
    if (k >= 10 || std::fabs(fp) <= 0.1 * delta ||
        (parl == 0.0 && fp <= previous && previous < 0.0))
      return lm_stop::none;

    for (std::uint64_t j = 0; j < n; ++j) out[j] *= diag[j] * diag[j];
    const double q = problem.pinv_jtj_quadratic(out);
    if (problem.error_flag) return lm_stop::pinv_jtj_quadratic_failed;
    const double parc = (fp / delta) / (q / (dxnorm * dxnorm));

    if (fp > 0.0) parl = std::max(par, parl);
    if (fp < 0.0) paru = std::min(par, paru);
    par = std::max(par + parc, parl);
  }
}

template <class P>
  requires sparse_lm_optimizer::accepts<P>
void sparse_lm_optimizer::optimize(sparse_lm_control& control, P& problem, double* x,
                                   double* fvec, std::uint64_t max_iter) {
  using sparse_lm_detail::norm;
  using sparse_lm_detail::scaled_norm;
  const std::uint64_t m = control.m;
  const std::uint64_t n = control.n;

  if (m == 0 || n == 0) {
    control.info = lm_stop::empty_problem;
    return;
  }
  if (n > m) {
    control.info = lm_stop::more_unknowns_than_residuals;
    return;
  }

  double* const diag = control.work.data();
  double* const g = diag + n;
  double* const step = diag + 2 * n;
  double* const col_or_trial = diag + 3 * n;
  double* const scaled = diag + 4 * n;
  double* const trial_fvec = diag + 5 * n;

  control.info = lm_stop::none;
  control.nfev = 0;
  control.njev = 0;
  double par = 0.0;

  // Stops at once on a failed callback: no final report.
  auto failed = [&](lm_stop code) {
    if (!problem.error_flag) return false;
    control.info = code;
    return true;
  };

  problem.compute_cost(x, fvec);
  control.nfev += 1;
  if (failed(lm_stop::cost_failed)) return;
  double fnorm = norm(fvec, m);
  // A start without finite residuals cannot be judged (its gradient test
  // would read as converged): treat it as a failed evaluation.
  if (!std::isfinite(fnorm)) {
    control.info = lm_stop::cost_failed;
    return;
  }
  problem.report_initial_residual(fvec);
  if (failed(lm_stop::report_initial_residual_failed)) return;

  control.iter = 0;
  double delta = 0.0;
  double xnorm = 0.0;

  for (;;) {
    // Outer iteration.
    problem.monitor_progress();
    if (failed(lm_stop::monitor_failed)) return;
    problem.compute_sparse_jacobian(x, fvec);
    control.njev += 1;
    if (failed(lm_stop::jacobian_failed)) return;
    double* const colnorm = col_or_trial;
    problem.j_norm(colnorm);
    if (failed(lm_stop::j_norm_failed)) return;

    if (control.iter == 0) {
      for (std::uint64_t j = 0; j < n; ++j) diag[j] = colnorm[j] == 0.0 ? 1.0 : colnorm[j];
      for (std::uint64_t j = 0; j < n; ++j) scaled[j] = diag[j] * x[j];
      xnorm = norm(scaled, n);
      delta = 100.0 * xnorm;
      if (delta == 0.0) delta = 100.0;
    }

    problem.jtf(fvec, g);
    if (failed(lm_stop::jtf_failed)) return;

    // Zero columns (0/0) do not count; anything else non-finite keeps the
    // gradient test from reading as converged.
    double gnorm = 0.0;
    if (fnorm != 0.0) {
      for (std::uint64_t j = 0; j < n; ++j) {
        if (colnorm[j] == 0.0) continue;
        const double t = std::fabs(g[j]) / (colnorm[j] * fnorm);
        if (std::isnan(t) || t > gnorm) gnorm = t;
        if (std::isnan(gnorm)) break;
      }
    }
    bool finish = false;
    if (gnorm < control.gtol) {
      control.info = lm_stop::small_gradient;
      finish = true;
    }

    if (!finish) {
      for (std::uint64_t j = 0; j < n; ++j) diag[j] = std::max(diag[j], colnorm[j]);

      double ratio = 0.0;
      do {
        // Inner iteration.
        const lm_stop code = lmpar(control, problem, diag, g, delta, par, step);
        if (code != lm_stop::none) {
          control.info = code;
          return;
        }
        for (std::uint64_t j = 0; j < n; ++j) {
          step[j] = -step[j];
          scaled[j] = diag[j] * step[j];
        }
        double* const trial = col_or_trial;
        problem.update_unknown(x, step, trial);
        if (failed(lm_stop::update_failed)) return;

        const double pnorm = norm(scaled, n);
        if (control.iter == 0) delta = std::min(pnorm, delta);

        problem.compute_cost(trial, trial_fvec);
        control.nfev += 1;
        if (failed(lm_stop::cost_failed)) return;
        double fnorm1 = norm(trial_fvec, m);
        // A trial without finite residuals is as bad as a step can be.
        if (!std::isfinite(fnorm1)) fnorm1 = INFINITY;

        double actred = -1.0;
        if (fnorm1 / 10.0 < fnorm) {
          const double r = fnorm1 / fnorm;
          actred = 1.0 - r * r;
        }

        const double jp2 = problem.jtj_quadratic(step);
        if (failed(lm_stop::jtj_quadratic_failed)) return;
        const double t1 = jp2 / (fnorm * fnorm);
        const double t2 = par * pnorm * pnorm / (fnorm * fnorm);
        const double prered = t1 + 2.0 * t2;
        // A non-finite prediction would make every later test meaningless.
        if (!std::isfinite(prered)) {
          control.info = lm_stop::jtj_quadratic_failed;
          return;
        }
        const double dirder = -(t1 + t2);
        ratio = prered != 0.0 ? actred / prered : 0.0;

        update_step_bound(ratio, actred, dirder, fnorm, fnorm1, pnorm, delta, par);

        if (ratio >= 0.0001) {
          std::copy(trial, trial + n, x);
          for (std::uint64_t j = 0; j < n; ++j) trial[j] = diag[j] * x[j];
          std::copy(trial_fvec, trial_fvec + m, fvec);
          xnorm = norm(trial, n);
          fnorm = fnorm1;
          control.iter += 1;
          problem.report_iteration_residual(control.iter, fnorm * fnorm);
          if (failed(lm_stop::report_iteration_residual_failed)) return;
        }

        const bool reduction_small =
            std::fabs(actred) <= control.ftol && prered <= control.ftol && 0.5 * ratio <= 1.0;
        if (reduction_small) control.info = lm_stop::small_reduction;
        if (delta <= control.xtol * xnorm)
          control.info = reduction_small ? lm_stop::small_reduction_and_step
                                         : lm_stop::small_step;
        if (control.info != lm_stop::none) {
          finish = true;
          break;
        }

        if (control.nfev >= control.maxfev) control.info = lm_stop::evaluation_limit;
        if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0)
          control.info = lm_stop::reduction_at_precision;
        if (delta <= epsmch * xnorm) control.info = lm_stop::step_at_precision;
        const bool iteration_limit = max_iter != 0 && control.iter >= max_iter;
        if (gnorm <= epsmch) {
          control.info = iteration_limit ? lm_stop::iteration_limit
                                         : lm_stop::gradient_at_precision;
        } else if (iteration_limit) {
          control.info = lm_stop::iteration_limit;
        }
        if (control.info != lm_stop::none) {
          finish = true;
          break;
        }
      } while (ratio < 0.0001);
    }

    if (finish) {
      problem.report_final_residual(fvec);
      if (problem.error_flag) control.info = lm_stop::report_final_residual_failed;
      return;
    }
  }
}

}  // namespace solvix::optim
