// The dense engine against known answers: linear least squares (DGELSS as
// the oracle), Rosenbrock with and without an analytic Jacobian, the stop
// code table, the log lines and the guards against non-finite values.
#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/math/lapack.h"
#include "solvix/optim/dense_lm_optimizer.h"
#include "tests/support/log_capture.h"

namespace {

using solvix::math::block_view;
using solvix::optim::dense_lm_optimizer;

// Residuals from a closure; an optional analytic Jacobian.
struct closure_problem {
  // A problem raises this to report that an operation failed; the stop code then tells which
  // operation it was.
  bool error_flag = false;
  std::int32_t log_level = 5;
  // Does nothing, but is not empty: calling an empty boost::function throws bad_function_call.
  boost::function<void()> progress_callback = [] {};
  std::function<void(const double*, double*)> cost;
  int progress_calls = 0;

  void compute_cost(const double* x, double* f) { cost(x, f); }
};

// Having compute_jacobian is what satisfies the dense_lm_analytic_jacobian concept. The base type
// lacks it, so the engine falls back to forward differences there.
struct jacobian_problem : closure_problem {
  std::function<void(const double*, block_view)> jacobian;
  void compute_jacobian(const double* x, const double*, block_view j) { jacobian(x, j); }
};

static_assert(!solvix::optim::dense_lm_analytic_jacobian<closure_problem>);
static_assert(solvix::optim::dense_lm_analytic_jacobian<jacobian_problem>);

template <class P>
void count_progress(P& p) {
  // The closure holds a reference to p, so p must stay where it is and outlive its last run.
  p.progress_callback = [&p] { ++p.progress_calls; };
}

// x is both the start and the result, and f is resized here to m residuals. The optimizer is
// returned so that a test can read its counters and stop code afterwards. A max_iter of 0 leaves
// the run to its tolerances and its evaluation budget.
template <class P>
dense_lm_optimizer solve(P& problem, std::vector<double>& x, std::vector<double>& f,
                         std::size_t m, std::size_t max_iter) {
  dense_lm_optimizer opt(m, x.size());
  f.assign(m, 0.0);
  opt.optimize(problem, x.data(), f.data(), max_iter);
  return opt;
}

jacobian_problem rosenbrock() {
  jacobian_problem p;
  p.cost = [](const double* x, double* f) {
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
  };
  p.jacobian = [](const double* x, block_view j) {
    // Rows are residuals and columns are unknowns, with row 1 starting at j.stride. The first row
    // holds the derivatives of 10 (x1 - x0^2), the second those of 1 - x0.
    j.row[0] = -20.0 * x[0];
    j.row[1] = 10.0;
    j.row[j.stride] = -1.0;
    j.row[j.stride + 1] = 0.0;
  };
  return p;
}

TEST(DenseLmOptimizer, LinearLeastSquaresMatchesDgelss) {
  constexpr int m = 9, n = 4;
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  std::vector<double> a(m * n), b(m);
  for (double& v : a) v = normal(rng);
  for (double& v : b) v = 3.0 * normal(rng);

  jacobian_problem p;
  p.cost = [&](const double* x, double* f) {
    for (int i = 0; i < m; ++i) {
      // The residual is A x - b, so minimizing its squares is the same problem that DGELSS solves
      // for A and b.
      f[i] = -b[i];
      for (int j = 0; j < n; ++j) f[i] += a[i * n + j] * x[j];
    }
  };
  p.jacobian = [&](const double*, block_view jac) {
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) jac.row[i * jac.stride + j] = a[i * n + j];
  };
  count_progress(p);
  std::vector<double> x(n, 0.5), f;
  const dense_lm_optimizer opt = solve(p, x, f, m, 0);
  ASSERT_TRUE(solvix::optim::stopped_normally(opt.info));

  // Oracle: DGELSS on the column-major copy.
  std::vector<double> acol(m * n), rhs = b, s(n), work(1);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) acol[j * m + i] = a[i * n + j];
  const int mm = m, nn = n, one = 1;
  // A negative rcond makes DGELSS use machine precision as its rank threshold.
  const double rcond = -1.0;
  // With lwork = -1 the first call just writes the best workspace size to work[0]. It leaves acol
  // and rhs as they are, so the second call can still solve with them.
  int rank = 0, info = 0, lwork = -1;
  dgelss_(&mm, &nn, &one, acol.data(), &mm, rhs.data(), &mm, s.data(), &rcond, &rank,
          work.data(), &lwork, &info);
  lwork = static_cast<int>(work[0]);
  work.resize(lwork);
  dgelss_(&mm, &nn, &one, acol.data(), &mm, rhs.data(), &mm, s.data(), &rcond, &rank,
          work.data(), &lwork, &info);
  ASSERT_EQ(info, 0);
  // DGELSS overwrites rhs with its result: the first n = 4 of the 9 entries are the solution.
  for (int j = 0; j < n; ++j) EXPECT_NEAR(x[j], rhs[j], 1e-9) << j;
  // One progress call per outer iteration, i.e. per Jacobian.
  EXPECT_EQ(static_cast<std::size_t>(p.progress_calls), opt.njev);
}

TEST(DenseLmOptimizer, RosenbrockReachesItsMinimum) {
  jacobian_problem p = rosenbrock();
  count_progress(p);
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_TRUE(solvix::optim::stopped_normally(opt.info));
  EXPECT_NEAR(x[0], 1.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);
  EXPECT_GT(opt.iter, 2u);
  // One evaluation at the start and at least one trial per iteration; rejected trials push the
  // count higher.
  EXPECT_EQ(opt.nfev >= opt.iter + 1, true);
}

TEST(DenseLmOptimizer, ForwardDifferencesStandInForAMissingJacobian) {
  closure_problem p;
  // Takes the cost alone, so the problem type has no Jacobian to offer.
  p.cost = rosenbrock().cost;
  count_progress(p);
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_TRUE(solvix::optim::stopped_normally(opt.info));
  // Looser than the 1e-9 of the analytic run, because differenced derivatives carry a truncation
  // error.
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_NEAR(x[1], 1.0, 1e-6);
  EXPECT_EQ(opt.diff_step, 1e-5);
  // Every Jacobian costs one evaluation per unknown.
  EXPECT_GE(opt.nfev, 1 + 2 * opt.njev + opt.iter);
}

TEST(DenseLmOptimizer, RefusesBadSizesWithTheirMessages) {
  struct size_case {
    std::size_t m, n;
    solvix::optim::lm_stop code;
    const char* text;
  };
  const std::string pad(32, ' ');
  // The three sentences are joined by runs of 32 spaces, not line breaks. The string must outlive
  // the table below, which keeps a pointer into it.
  const std::string under = "The number of residuals is smaller than the number of unknowns." +
                            pad + "And thus the optimization problem is under constrainted." +
                            pad + "Levenberg-Marquardt does not work under such condition.";
  for (const size_case& c :
       {size_case{0, 2, solvix::optim::lm_stop::empty_problem, "m=0 || n=0. The optimizer cannot work under this condition."},
        size_case{3, 0, solvix::optim::lm_stop::empty_problem, "m=0 || n=0. The optimizer cannot work under this condition."},
        size_case{2, 3, solvix::optim::lm_stop::more_unknowns_than_residuals, under.c_str()}}) {
    closure_problem p;
    // The refusal text appears even at level 7, although the lines about the error are gone from
    // level 2 on.
    p.log_level = 7;
    bool called = false;
    p.cost = [&](const double*, double*) { called = true; };
    // One element more than the problem needs, so that x[0] and f[0] exist to be checked when a
    // size is 0.
    std::vector<double> x(c.n + 1, 0.25), f(c.m + 1, 0.5);
    dense_lm_optimizer opt(c.m, c.n);
    vistrel::support::LogCapture log;
    opt.optimize(p, x.data(), f.data(), 0);
    EXPECT_EQ(opt.info, c.code);
    EXPECT_EQ(log.text(), c.text);
    EXPECT_FALSE(called);
    EXPECT_EQ(opt.xtol, 0.0);  // nothing else written
    EXPECT_EQ(x[0], 0.25);
    EXPECT_EQ(f[0], 0.5);
  }
}

TEST(DenseLmOptimizer, AZeroStartEndsWithCodeFourAfterOneJacobian) {
  jacobian_problem p = rosenbrock();
  count_progress(p);
  p.log_level = 1;
  vistrel::support::LogCapture log;
  // The minimum itself: both residuals are 0 and so is the gradient. The start evaluation and one
  // Jacobian are enough to see it, and no step is counted.
  std::vector<double> x{1.0, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::small_gradient);
  EXPECT_EQ(opt.nfev, 1u);
  EXPECT_EQ(opt.njev, 1u);
  EXPECT_EQ(opt.iter, 0u);
  EXPECT_EQ(p.progress_calls, 1);
  EXPECT_EQ(log.text(),
            "Initial error (squared): 0.000000 (2 terms, average error 0.000000).\n"
            "Final error (squared): 0.000000 (2 terms, average error 0.000000).\n");
}

TEST(DenseLmOptimizer, OneIterationLimitEndsWithCodeNine) {
  jacobian_problem p = rosenbrock();
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 1);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::iteration_limit);
  EXPECT_EQ(opt.iter, 1u);
}

TEST(DenseLmOptimizer, TheEvaluationBudgetIsFourHundredPerUnknown) {
  // Every evaluation is a little better than the one before, wherever it is
  // taken: the run never meets a tolerance and only the budget ends it.
  jacobian_problem p;
  int calls = 0;
  p.cost = [&](const double*, double* f) {
    // The value depends on the number of calls and not on x. Each call lowers the squared error by
    // about 2e-5 of itself, since 1 - 0.99999^2 is 1.99999e-5.
    const double scale = std::pow(0.99999, calls++);
    f[0] = scale;
    f[1] = scale;
  };
  p.jacobian = [](const double*, block_view j) {
    j.row[0] = 1.0;
    j.row[1] = 0.0;
    j.row[j.stride] = 0.0;
    j.row[j.stride + 1] = 1.0;
  };
  std::vector<double> x{1.0, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  // 400 times 2 unknowns.
  EXPECT_EQ(opt.maxfev, 800u);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::evaluation_limit);
  EXPECT_EQ(opt.nfev, 800u);
}

TEST(DenseLmOptimizer, LogLevelZeroRunsTheStepTextsTogether) {
  jacobian_problem p = rosenbrock();
  p.log_level = 0;
  vistrel::support::LogCapture log;
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  // At (-1.2, 1) the residuals are 10 (1 - 1.44) = -4.4 and 2.2, so the squared error is 19.36 +
  // 4.84 = 24.2 and the average over two terms 12.1. The step texts end in a space without a line
  // break, which puts the final line right behind them.
  const std::regex line(
      "Initial error \\(squared\\): 24\\.200000 \\(2 terms, average error 12\\.100000\\)\\.\n"
      "(\\(#[0-9]+, cost [0-9.]+\\) )+"
      "Final error \\(squared\\): [0-9.]+ \\(2 terms, average error [0-9.]+\\)\\.\n");
  EXPECT_TRUE(std::regex_match(log.text(), line)) << log.text();
  EXPECT_NE(log.text().find("(#" + std::to_string(opt.iter) + ", cost "), std::string::npos);

  for (const auto& [level, expect_lines] :
       std::vector<std::pair<int, bool>>{{1, true}, {2, false}}) {
    jacobian_problem q = rosenbrock();
    q.log_level = level;
    // The capture spans all these runs, so text from the previous one has to go before the next is
    // judged.
    log.clear();
    std::vector<double> y{-1.2, 1.0};
    solve(q, y, f, 2, 0);
    EXPECT_EQ(log.text().find("(#"), std::string::npos);
    EXPECT_EQ(log.text().empty(), !expect_lines) << level;
  }
}

TEST(DenseLmOptimizer, AFlagInEachOperationStopsWithItsCode) {
  struct flag_case {
    const char* where;
    solvix::optim::lm_stop code;
    const char* text;
  };
  for (const flag_case& c :
       {flag_case{"cost", solvix::optim::lm_stop::cost_failed, "Internal error in compute_cost()"},
        flag_case{"trial", solvix::optim::lm_stop::cost_failed, "Internal error in compute_cost()"},
        flag_case{"jacobian", solvix::optim::lm_stop::jacobian_failed, "Internal error in compute_jacobian()"},
        flag_case{"progress", solvix::optim::lm_stop::monitor_failed, "Internal error in monitor_progress()"}}) {
    jacobian_problem p = rosenbrock();
    p.log_level = 7;
    const std::string where = c.where;
    int costs = 0;
    // A copy is needed because p.cost is about to be replaced; calling p.cost from inside the new
    // closure would recurse without end.
    auto base = p.cost;
    p.cost = [&, base](const double* x, double* f) {
      base(x, f);
      // With an analytic Jacobian the first cost call is the start and the second is the first
      // trial step. Both end in the same code, reached by different paths.
      if ((where == "cost" && costs == 0) || (where == "trial" && costs == 1)) p.error_flag = true;
      ++costs;
    };
    auto jac = p.jacobian;
    p.jacobian = [&, jac](const double* x, block_view j) {
      jac(x, j);
      if (where == "jacobian") p.error_flag = true;
    };
    p.progress_callback = [&] {
      if (where == "progress") p.error_flag = true;
    };
    vistrel::support::LogCapture log;
    std::vector<double> x{-1.2, 1.0}, f;
    const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
    EXPECT_EQ(opt.info, c.code) << where;
    EXPECT_EQ(log.text(), c.text) << where;
    // A failed run leaves the start in x; the trial point is not copied over it.
    EXPECT_EQ(x[0], -1.2);
  }
}

TEST(DenseLmOptimizer, AFailingUpdateStopsWithCodeTwelve) {
  struct updating : jacobian_problem {
    // An optional operation: the other problems here run without it. The type passed to solve must
    // be this one, not its base, for the engine to see it.
    void update_unknown(const double*, const double*, double*) { error_flag = true; }
  } p;
  // Fills the base part alone, since rosenbrock() returns a jacobian_problem and not the derived
  // type.
  static_cast<jacobian_problem&>(p) = rosenbrock();
  vistrel::support::LogCapture log;
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::update_failed);
  EXPECT_EQ(log.text(), "Internal error in update_unknown()");
}

TEST(DenseLmOptimizer, ANonFiniteStartFailsAtOnce) {
  // A NaN start must not read as converged (code 4).
  jacobian_problem p = rosenbrock();
  count_progress(p);
  p.cost = [](const double*, double* f) {
    f[0] = NAN;
    f[1] = 1.0;
  };
  vistrel::support::LogCapture log;
  std::vector<double> x{0.5, 0.5}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::cost_failed);
  EXPECT_LE(opt.nfev, 3u);
  // No progress call means that the run stopped before its first outer iteration.
  EXPECT_EQ(p.progress_calls, 0);
  EXPECT_EQ(log.text(), "Internal error in compute_cost()");
}

TEST(DenseLmOptimizer, ANonFiniteJacobianFails) {
  jacobian_problem p = rosenbrock();
  p.jacobian = [](const double*, block_view j) {
    // The cost is finite at this start, so the failure can come from nothing but the Jacobian.
    j.row[0] = INFINITY;
    j.row[1] = 0.0;
    j.row[j.stride] = 0.0;
    j.row[j.stride + 1] = 1.0;
  };
  vistrel::support::LogCapture log;
  std::vector<double> x{-1.2, 1.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::jacobian_failed);
  EXPECT_EQ(log.text(), "Internal error in compute_jacobian()");
}

TEST(DenseLmOptimizer, NonFiniteTrialsAreRejectedAndTheRunEnds) {
  // The residual x - 10 exists only for x <= 1: the engine must shrink onto
  // the boundary rather than retry a NaN step until its budget runs out.
  jacobian_problem p;
  // From x = 0 the full Gauss-Newton step is 12.5 / 1.25 = 10, far past the boundary at 1. Trials
  // beyond it give NaN and must count as worse, so that the step bound shrinks.
  p.cost = [](const double* x, double* f) {
    f[0] = x[0] <= 1.0 ? x[0] - 10.0 : NAN;
    f[1] = x[0] <= 1.0 ? 0.5 * (x[0] - 10.0) : NAN;
  };
  p.jacobian = [](const double*, block_view j) {
    j.row[0] = 1.0;
    j.row[j.stride] = 0.5;
  };
  count_progress(p);
  std::vector<double> x{0.0}, f;
  const dense_lm_optimizer opt = solve(p, x, f, 2, 0);
  EXPECT_TRUE(solvix::optim::stopped_normally(opt.info));
  EXPECT_LT(opt.nfev, 100u);
  EXPECT_LE(x[0], 1.0);
  EXPECT_GT(x[0], 0.9);
  // f has to belong to the last accepted point and not to a rejected NaN trial.
  EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]));
  // Rejected steps reuse the Jacobian and skip the progress call.
  EXPECT_EQ(static_cast<std::size_t>(p.progress_calls), opt.njev);
  EXPECT_LT(opt.njev, opt.nfev);
}

TEST(DenseLmOptimizer, ExceptionsPassThroughUntouched) {
  jacobian_problem p = rosenbrock();
  p.progress_callback = [] { throw std::runtime_error("cancelled"); };
  // Sized by hand and run without solve(), because the optimizer must survive the throw for its
  // info to be read.
  std::vector<double> x{-1.2, 1.0}, f(2);
  dense_lm_optimizer opt(2, 2);
  EXPECT_THROW(opt.optimize(p, x.data(), f.data(), 0), std::runtime_error);
  // The exception leaves before a stop code is set.
  EXPECT_EQ(opt.info, solvix::optim::lm_stop::none);

  // The same optimizer runs again, now with an empty function, whose call throws boost's own
  // exception.
  p.progress_callback.clear();
  EXPECT_THROW(opt.optimize(p, x.data(), f.data(), 0), boost::bad_function_call);
}

TEST(DenseLmOptimizer, SwapExchangesEverything) {
  jacobian_problem p = rosenbrock();
  std::vector<double> x{-1.2, 1.0}, f;
  dense_lm_optimizer done = solve(p, x, f, 2, 0);
  // Comparing the buffer address later shows that swap hands the storage over instead of copying
  // it.
  const double* storage = done.wa.data();
  const std::size_t iter = done.iter;
  const solvix::optim::lm_stop info = done.info;
  dense_lm_optimizer empty;
  empty.swap(done);
  EXPECT_EQ(empty.iter, iter);
  EXPECT_EQ(empty.info, info);
  EXPECT_EQ(empty.m, 2u);
  EXPECT_EQ(empty.wa.data(), storage);
  EXPECT_TRUE(done.wa.empty());
  EXPECT_EQ(done.m, 0u);
  // Swapping an object with itself must keep its storage.
  empty.swap(empty);
  EXPECT_EQ(empty.wa.data(), storage);
}

}  // namespace
