// The sparse engine's contract, on a scripted linear problem f = A x - b
// whose normal equations Eigen solves: the order of the callbacks (inside
// lmpar too), the stop code of a flag raised in each callback, the progress
// rule and the stop texts.
#include <boost/function.hpp>
#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/optim/sparse_lm_reports.h"
#include "tests/support/log_capture.h"

namespace {

using solvix::optim::sparse_lm_control;
using solvix::optim::sparse_lm_optimizer;
using solvix::optim::lm_stop;
using solvix::optim::stop_code;
using solvix::optim::stopped_normally;

// One letter per callback, so a run's trace reads as a word.
enum class cb : char {
  cost = 'C',
  initial = 'I',
  monitor = 'M',
  // Not passed to record: the progress function appends its letter itself, so fail_on cannot
  // target it.
  progress = 'P',
  jacobian = 'J',
  j_norm = 'N',
  jtf = 'G',
  pinv_diag = 'D',
  pinv_x = 'X',
  fullrank = 'R',
  pinv_quadratic = 'Q',
  update = 'U',
  jtj_quadratic = 'T',
  iteration = 'S',
  final_report = 'F',
};

// The Jacobian is the constant matrix a. Each callback first records its letter, which may raise
// error_flag, and then still writes its output, so a failure reaches the engine through the flag
// alone.
struct scripted_problem {
  bool error_flag = false;
  std::int32_t log_level = 0;
  boost::function<void()> progress_callback;

  Eigen::MatrixXd a;
  Eigen::VectorXd b;
  Eigen::MatrixXd damped;  // J^T J + diag(d) of the last update_pinv_jtj_diag
  std::string trace;
  // Raise the flag on the k-th call (1-based) of one callback.
  char fail_on = 0;
  int fail_at = 1;
  // Filled just for the callback named by fail_on, since record counts a call only after the
  // letter matches.
  std::map<char, int> calls;
  // Residuals turn NaN once x[0] passes this bound.
  double nan_beyond = INFINITY;
  // jtf reports a zero gradient while the solves still use the true one.
  bool report_zero_gradient = false;
  // Saved by jtf for pinv_jtj_x, which solves with it when the reported gradient is zeroed.
  Eigen::VectorXd true_gradient;
  bool nan_quadratic = false;

  scripted_problem(Eigen::MatrixXd matrix, Eigen::VectorXd rhs)
      : a(std::move(matrix)), b(std::move(rhs)) {
    // The lambda keeps this, so a copied or moved problem would write to the old object's trace.
    // far_problem returns a temporary that is built directly in the caller's variable, which keeps
    // the pointer valid.
    progress_callback = [this] { trace += 'P'; };
  }

  std::uint64_t m() const { return static_cast<std::uint64_t>(a.rows()); }
  std::uint64_t n() const { return static_cast<std::uint64_t>(a.cols()); }

  void record(cb c) {
    const char letter = static_cast<char>(c);
    trace += letter;
    // The equality raises the flag on exactly the fail_at-th matching call. Nothing here lowers it
    // again.
    if (letter == fail_on && ++calls[letter] == fail_at) error_flag = true;
  }

  // A view of n doubles owned by the engine; nothing is copied.
  Eigen::Map<const Eigen::VectorXd> in(const double* v) const {
    return {v, static_cast<Eigen::Index>(n())};
  }
  Eigen::Map<Eigen::VectorXd> out(double* v) const { return {v, static_cast<Eigen::Index>(n())}; }

  void compute_cost(const double* x, double* f) {
    record(cb::cost);
    Eigen::Map<Eigen::VectorXd>(f, a.rows()) = a * in(x) - b;
    // One NaN is enough to make the sum of squares NaN. The default bound of infinity leaves every
    // x alone.
    if (x[0] > nan_beyond) f[0] = NAN;
  }
  void report_initial_residual(const double* f) {
    record(cb::initial);
    solvix::optim::report_initial_residual_line(log_level, f, m());
  }
  void monitor_progress() {
    record(cb::monitor);
    // The letter M is written before the progress function runs twice, so a normal call leaves MPP
    // in the trace, and an empty function throws with M as the last letter.
    solvix::optim::monitor_progress_twice(progress_callback);
  }
  // There is nothing to compute, as a is the Jacobian at every x.
  void compute_sparse_jacobian(const double*, const double*) { record(cb::jacobian); }
  void j_norm(double* o) {
    record(cb::j_norm);
    out(o) = a.colwise().norm().transpose();
  }
  void jtf(const double* f, double* g) {
    record(cb::jtf);
    true_gradient = a.transpose() * Eigen::Map<const Eigen::VectorXd>(f, a.rows());
    out(g) = true_gradient;
    // Clears the reported gradient only after the true one has been saved.
    if (report_zero_gradient) out(g).setZero();
  }
  void update_pinv_jtj_diag(double* d) {
    record(cb::pinv_diag);
    // Rebuilt from a on each call, so the damping of earlier calls does not add up.
    damped = a.transpose() * a;
    damped.diagonal() += in(d);
  }
  // Uses the matrix left by the last update_pinv_jtj_diag, which must have run before. The
  // orthogonal decomposition gives the minimum-norm solution if that matrix is singular.
  Eigen::VectorXd solve(const double* rhs) const {
    return damped.completeOrthogonalDecomposition().solve(in(rhs));
  }
  void pinv_jtj_x(const double* rhs, double* o) {
    record(cb::pinv_x);
    // With the zero gradient the engine's right side would give a zero step. Using the saved
    // gradient keeps the steps real while the engine sees a gradient norm of 0.
    const Eigen::VectorXd s = solve(report_zero_gradient ? true_gradient.data() : rhs);
    out(o) = s;
  }
  bool j_fullrank() {
    record(cb::fullrank);
    return damped.fullPivLu().rank() == a.cols();
  }
  double pinv_jtj_quadratic(const double* rhs) {
    record(cb::pinv_quadratic);
    return in(rhs).dot(solve(rhs));
  }
  void update_unknown(const double* x, const double* p, double* o) {
    record(cb::update);
    // A plain sum, so the step must arrive with its descent sign already applied.
    out(o) = in(x) + in(p);
  }
  double jtj_quadratic(const double* p) {
    record(cb::jtj_quadratic);
    // The squared norm |a p|^2 equals p^T J^T J p without forming the product matrix. The NaN
    // variant leaves error_flag alone.
    return nan_quadratic ? NAN : (a * in(p)).squaredNorm();
  }
  void report_iteration_residual(std::uint64_t k, double sum) {
    record(cb::iteration);
    solvix::optim::report_iteration_residual_line(log_level, k, sum);
  }
  void report_final_residual(const double* f) {
    record(cb::final_report);
    solvix::optim::report_final_residual_line(log_level, f, m());
  }
};

// A callback whose signature no longer fits the concept is reported here, not deep inside the
// optimizer's templates.
static_assert(solvix::optim::sparse_lm_problem<scripted_problem>);

// Three residuals, two unknowns, the least-squares solution near (10, -7):
// from a start near 0 the first trust radius (100 |D x|) is far too small,
// so lmpar has to search for its parameter.
scripted_problem far_problem() {
  // At (10, -7) the product is (6.5, -5.0, 5.8) against b = (6.4, -5.0, 5.9), so the system is
  // slightly inconsistent and the residual at the solution is not zero.
  Eigen::MatrixXd a(3, 2);
  a << 1.0, 0.5, 0.2, 1.0, 0.3, -0.4;
  Eigen::VectorXd b(3);
  b << 6.4, -5.0, 5.9;
  return scripted_problem(a, b);
}

struct run_result {
  sparse_lm_control control;
  std::vector<double> x;
  std::vector<double> fvec;
};

// Arms the control for the problem's size before optimizing, as the engine needs. A max_iter of 0
// means no iteration limit.
run_result run(scripted_problem& problem, std::vector<double> start, std::uint64_t max_iter) {
  run_result r;
  r.control.arm(problem.m(), problem.n());
  r.x = std::move(start);
  r.fvec.assign(problem.m(), 0.0);
  sparse_lm_optimizer::optimize(r.control, problem, r.x.data(), r.fvec.data(), max_iter);
  return r;
}

TEST(SparseLmOptimizer, ReachesTheLeastSquaresSolution) {
  scripted_problem problem = far_problem();
  // Levels of 2 and above print none of the reports, so the test output stays quiet.
  problem.log_level = 5;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  ASSERT_TRUE(stopped_normally(r.control.info)) << sparse_lm_optimizer::stop_condition(r.control);
  // QR on a itself avoids the normal equations, so the reference does not share the route the
  // engine takes.
  const Eigen::VectorXd oracle = problem.a.colPivHouseholderQr().solve(problem.b);
  EXPECT_NEAR(r.x[0], oracle[0], 1e-9);
  EXPECT_NEAR(r.x[1], oracle[1], 1e-9);
  const Eigen::VectorXd residual = problem.a * oracle - problem.b;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.fvec[i], residual[i], 1e-9);
}

TEST(SparseLmOptimizer, CallsItsCallbacksInTheContractOrder) {
  scripted_problem problem = far_problem();
  problem.log_level = 5;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  ASSERT_TRUE(stopped_normally(r.control.info));

  // lmpar: the Gauss-Newton solve and its progress call, then (when it does
  // not fit the trust region) the rank question, the lower bound when of
  // full rank, and up to ten damped solves, all but the last followed by a
  // quadratic form.
  const std::string lmpar = "DXP(?:RQ?(?:DXPQ){0,9}DXP)?";
  // One trial step: find the parameter, move, evaluate, then form the predicted reduction. The S
  // is missing when the trial is rejected.
  const std::string inner = "(?:" + lmpar + "UCTS?)";
  // One Jacobian with its trials. The star admits none at all, as when the gradient test ends the
  // run right after jtf.
  const std::string outer = "(?:MPPJNG" + inner + "*)";
  const std::regex grammar("CI" + outer + "+F");
  EXPECT_TRUE(std::regex_match(problem.trace, grammar)) << problem.trace;

  // The first iteration really searches for its parameter.
  EXPECT_EQ(problem.trace.rfind("CIMPPJNGDXPRQDXP", 0), 0u) << problem.trace;
  // Every accepted step is reported once, right after its quadratic form.
  EXPECT_EQ(std::count(problem.trace.begin(), problem.trace.end(), 'S'),
            static_cast<long>(r.control.iter));
  // The evaluation at the start counts as well, so nfev is one more than the number of trials.
  EXPECT_EQ(std::count(problem.trace.begin(), problem.trace.end(), 'C'),
            static_cast<long>(r.control.nfev));
  EXPECT_EQ(std::count(problem.trace.begin(), problem.trace.end(), 'J'),
            static_cast<long>(r.control.njev));
}

// The name must be the callback's own, because the expected stop text is built from it.
struct flag_case {
  const char* name;
  cb callback;
  int at;
  std::uint64_t code;
};

class SparseLmFailure : public testing::TestWithParam<flag_case> {};

TEST_P(SparseLmFailure, StopsAtOnceWithTheCallbacksCode) {
  const flag_case c = GetParam();
  scripted_problem problem = far_problem();
  problem.fail_on = static_cast<char>(c.callback);
  problem.fail_at = c.at;
  // The log level stays at 0, which prints every report, so a missing final line below means that
  // the report was not made.
  vistrel::support::LogCapture log;

  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  EXPECT_EQ(stop_code(r.control.info), c.code) << problem.trace;
  // The failing callback is the last one called (monitor_progress runs the
  // progress function twice before the engine can look at the flag).
  std::string trace = problem.trace;
  if (c.callback == cb::monitor) {
    ASSERT_EQ(trace.substr(trace.size() - 3), "MPP");
    // Drops the two progress letters so that the trace ends in M like that of any other failing
    // callback.
    trace.resize(trace.size() - 2);
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), static_cast<char>(c.callback)) << problem.trace;
  // The final report is the one case whose own letter is F, so it is left out of the check that no
  // final report follows a failure.
  if (c.callback != cb::final_report) {
    EXPECT_EQ(problem.trace.find('F'), std::string::npos);
    EXPECT_EQ(log.text().find("Final error"), std::string::npos);
  }
  EXPECT_EQ(sparse_lm_optimizer::stop_condition(r.control),
            "user error in " + std::string(c.name) + "()");
}

// Failures before the first accepted step leave the start untouched.
TEST_P(SparseLmFailure, KeepsTheLastAcceptedPoint) {
  const flag_case c = GetParam();
  scripted_problem problem = far_problem();
  problem.log_level = 5;
  problem.fail_on = static_cast<char>(c.callback);
  problem.fail_at = c.at;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  // Runs that fail after an accepted step, such as those stopped in the final report, have moved
  // on from the start and are not compared. Exact equality is meant, as x must not have been
  // written.
  if (r.control.iter == 0) {
    EXPECT_EQ(r.x[0], 1e-3);
    EXPECT_EQ(r.x[1], 1e-3);
  }
}

// Some callbacks appear twice because their calls come from different places: the first
// compute_cost is the start and the second a trial, while the second update_pinv_jtj_diag belongs
// to the damped search. The call number in the test name keeps these cases apart.
INSTANTIATE_TEST_SUITE_P(
    EachCallback, SparseLmFailure,
    testing::Values(flag_case{"compute_cost", cb::cost, 1, 10},
                    flag_case{"compute_cost", cb::cost, 2, 10},
                    flag_case{"compute_sparse_jacobian", cb::jacobian, 1, 11},
                    flag_case{"update_unknown", cb::update, 1, 12},
                    flag_case{"monitor_progress", cb::monitor, 1, 13},
                    flag_case{"j_norm", cb::j_norm, 1, 16},
                    flag_case{"jtf", cb::jtf, 1, 17},
                    flag_case{"jtj_quadratic", cb::jtj_quadratic, 1, 18},
                    flag_case{"update_pinv_jtj_diag", cb::pinv_diag, 1, 19},
                    flag_case{"update_pinv_jtj_diag", cb::pinv_diag, 2, 19},
                    flag_case{"pinv_jtj_x", cb::pinv_x, 1, 20},
                    flag_case{"pinv_jtj_x", cb::pinv_x, 2, 20},
                    flag_case{"j_fullrank", cb::fullrank, 1, 21},
                    flag_case{"pinv_jtj_quadratic", cb::pinv_quadratic, 1, 22},
                    flag_case{"pinv_jtj_quadratic", cb::pinv_quadratic, 2, 22},
                    flag_case{"report_initial_residual", cb::initial, 1, 23},
                    flag_case{"report_iteration_residual", cb::iteration, 1, 24},
                    flag_case{"report_final_residual", cb::final_report, 1, 25}),
    [](const testing::TestParamInfo<flag_case>& param_info) {
      return std::string(param_info.param.name) + "_call" + std::to_string(param_info.param.at);
    });

TEST(SparseLmOptimizer, AFlagAlreadySetFailsTheFirstEvaluationSilently) {
  scripted_problem problem = far_problem();
  // The engine does not clear a flag it finds set. It looks after the first callback, so that
  // evaluation still runs and is counted in nfev.
  problem.error_flag = true;
  vistrel::support::LogCapture log;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  EXPECT_EQ(r.control.info, lm_stop::cost_failed);
  EXPECT_EQ(problem.trace, "C");
  EXPECT_EQ(r.control.nfev, 1u);
  EXPECT_EQ(log.text(), "");
}

TEST(SparseLmOptimizer, AnEmptyProgressFunctionThrowsAfterTheInitialReport) {
  scripted_problem problem = far_problem();
  // Calling an empty boost::function throws. The engine lets the exception through, so the caller
  // sees it in place of a stop code.
  problem.progress_callback.clear();
  vistrel::support::LogCapture log;
  sparse_lm_control control;
  control.arm(3, 2);
  std::vector<double> x{1e-3, 1e-3}, f(3);
  try {
    sparse_lm_optimizer::optimize(control, problem, x.data(), f.data(), 0);
    FAIL() << "no exception";
  } catch (const boost::bad_function_call& e) {
    EXPECT_STREQ(e.what(), "call to empty boost::function");
  }
  EXPECT_EQ(problem.trace, "CIM");
  // A reverse search from position 0 can match only at the beginning, so this tests for a prefix.
  EXPECT_EQ(log.text().rfind("Initial error (squared): ", 0), 0u);
}

TEST(SparseLmOptimizer, RefusesBadSizesWithoutCallingAnything) {
  // A size of zero is tested before the shape: 0 rows by 2 columns also has n > m, yet yields 15
  // and not 14.
  for (const auto& [rows, cols, code] :
       std::vector<std::tuple<int, int, std::uint64_t>>{{0, 2, 15}, {3, 0, 15}, {1, 2, 14}}) {
    scripted_problem problem(Eigen::MatrixXd::Ones(rows, cols), Eigen::VectorXd::Ones(rows));
    vistrel::support::LogCapture log;
    sparse_lm_control control;
    control.arm(rows, cols);
    // An arbitrary mark that shows the counters are left alone when the sizes are refused.
    control.nfev = 77;
    // The extra element keeps both vectors non-empty, so data() points to real storage even when a
    // size is 0.
    std::vector<double> x(cols + 1, 0.5), f(rows + 1, 0.25);
    sparse_lm_optimizer::optimize(control, problem, x.data(), f.data(), 0);
    EXPECT_EQ(stop_code(control.info), code);
    EXPECT_EQ(control.nfev, 77u);
    EXPECT_EQ(problem.trace, "");
    EXPECT_EQ(log.text(), "");
  }
}

TEST(SparseLmOptimizer, AnExactStartConvergesAfterOneJacobian) {
  Eigen::MatrixXd a(3, 2);
  a << 1, 0, 0, 1, 1, 1;
  Eigen::VectorXd b(3);
  b << 2, 3, 5;
  scripted_problem problem(a, b);
  problem.log_level = 1;
  vistrel::support::LogCapture log;
  // At (2, 3) the product is (2, 3, 5), which is b itself, so the residual and gradient are zero
  // and the run ends before any solve. The final report is still made.
  const run_result r = run(problem, {2.0, 3.0}, 0);
  EXPECT_EQ(r.control.info, lm_stop::small_gradient);
  EXPECT_EQ(r.control.nfev, 1u);
  EXPECT_EQ(r.control.njev, 1u);
  EXPECT_EQ(r.control.iter, 0u);
  EXPECT_EQ(problem.trace, "CIMPPJNGF");
  EXPECT_EQ(log.text(),
            "Initial error (squared): 0.000000, (3 terms, average 0.000000).\n"
            "Final error (squared): 0.000000, (3 terms, average 0.000000).\n");
}

TEST(SparseLmOptimizer, IterationLimitEndsWithCodeNine) {
  // The first step is held back by the trust region, so only the limit
  // can end the run there.
  scripted_problem problem = far_problem();
  // Level 0 is needed for the per-step lines that the checks below search for.
  problem.log_level = 0;
  vistrel::support::LogCapture log;
  const run_result r = run(problem, {1e-3, 1e-3}, 1);
  EXPECT_EQ(r.control.iter, 1u);
  EXPECT_EQ(r.control.info, lm_stop::iteration_limit);
  EXPECT_NE(log.text().find("(#1: "), std::string::npos);
  EXPECT_EQ(log.text().find("(#2: "), std::string::npos);
}

TEST(SparseLmOptimizer, LogLevelsGateTheReports) {
  // The second value stands for both the initial and the final report, which share a threshold;
  // the step lines need level 0.
  for (const auto& [level, initial, steps] :
       std::vector<std::tuple<int, bool, bool>>{{0, true, true}, {1, true, false}, {2, false, false}}) {
    scripted_problem problem = far_problem();
    problem.log_level = level;
    vistrel::support::LogCapture log;
    run(problem, {1e-3, 1e-3}, 0);
    const std::string text = log.text();
    EXPECT_EQ(text.find("Initial error (squared): ") == 0, initial) << level;
    EXPECT_EQ(text.find("Final error (squared): ") != std::string::npos, initial) << level;
    EXPECT_EQ(text.find("(#1: ") != std::string::npos, steps) << level;
  }
}

TEST(SparseLmOptimizer, TheIterationLimitWinsOverAVanishingGradient) {
  // gtol 0 lets a zero gradient reach the termination tests; ftol and xtol
  // below zero keep codes 1 to 3 out of the way.
  for (const auto& [max_iter, code] :
       std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 8}, {1, 9}}) {
    scripted_problem problem = far_problem();
    problem.log_level = 5;
    problem.report_zero_gradient = true;
    sparse_lm_control control;
    control.arm(3, 2);
    // The gradient test is strict, so 0 < 0 fails and the run goes on to take a step. After it,
    // the norm of 0 meets the machine-precision test and gives 8, unless max_iter = 1 ends the run
    // first with 9.
    control.gtol = 0.0;
    control.ftol = -1.0;
    control.xtol = -1.0;
    std::vector<double> x{1e-3, 1e-3}, f(3);
    sparse_lm_optimizer::optimize(control, problem, x.data(), f.data(), max_iter);
    EXPECT_EQ(control.iter, 1u);
    EXPECT_EQ(stop_code(control.info), code) << max_iter;
  }
}

TEST(SparseLmOptimizer, ANonFiniteStartIsAFailedEvaluation) {
  scripted_problem problem = far_problem();
  // The start has x[0] = 1, beyond this bound, so the first residual is NaN. No flag is raised,
  // and the engine has to notice the bad value itself.
  problem.nan_beyond = 0.0;
  vistrel::support::LogCapture log;
  const run_result r = run(problem, {1.0, 1.0}, 0);
  EXPECT_EQ(r.control.info, lm_stop::cost_failed);
  EXPECT_EQ(r.control.nfev, 1u);
  EXPECT_EQ(problem.trace, "C");
  EXPECT_EQ(log.text(), "");
}

TEST(SparseLmOptimizer, NonFiniteTrialsAreRejectedAndTheRunStillEnds) {
  // Beyond x[0] = 5 the residuals are NaN: the engine has to shrink its
  // radius onto the boundary instead of retrying the same step forever.
  scripted_problem problem = far_problem();
  problem.log_level = 5;
  // The solution near x[0] = 10 now lies out of reach, so the run has to settle just below 5.
  problem.nan_beyond = 5.0;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  EXPECT_TRUE(stopped_normally(r.control.info)) << sparse_lm_optimizer::stop_condition(r.control);
  EXPECT_NE(r.control.info, lm_stop::evaluation_limit);
  EXPECT_LT(r.control.nfev, 200u);
  EXPECT_LE(r.x[0], 5.0);
  EXPECT_GT(r.x[0], 4.0);
  // fvec has to belong to the last accepted point and not to a rejected trial, whose first entry
  // would be NaN.
  for (double v : r.fvec) EXPECT_TRUE(std::isfinite(v));
}

TEST(SparseLmOptimizer, ANonFinitePredictedReductionFails) {
  scripted_problem problem = far_problem();
  // The flag stays clear, so the NaN alone must lead to the same code as a flagged jtj_quadratic.
  problem.nan_quadratic = true;
  vistrel::support::LogCapture log;
  const run_result r = run(problem, {1e-3, 1e-3}, 0);
  EXPECT_EQ(r.control.info, lm_stop::jtj_quadratic_failed);
  EXPECT_EQ(r.control.iter, 0u);
  EXPECT_EQ(problem.trace.back(), 'T');
  EXPECT_EQ(log.text().find("Final error"), std::string::npos);
}

// The stop texts are the system's own words, character for character.
TEST(SparseLmStopCondition, TextsMatchVerbatim) {
  // The position in this list is the stop code, counted from 0: the iteration limit is entry 9 and
  // compute_cost is entry 10. Inserting a text shifts every code after it.
  const std::vector<std::string> expected = {
      "initial value",
      "fabs(actred)<=ftol && prered<=ftol && 0.5*ratio<=1. Both actual and predicted relative "
      "reductions in the sum of squares are at most ftol",
      "delta<=xtol*xnorm. Relative error between two consecutive iterations is at most xtol",
      "info==1 && info==2. Conditions for info = 1 and info = 2 both hold",
      "gnorm<gtol. The cosine of the angle between fvec and any column of the jacobian is at "
      "most gtol in absolute value",
      "nfev>=maxfev. The umber of calls to fcn with iflag = 1 has reached maxfev",
      "fabs(actred)<=epsmch && prered<=epsmch && 0.5*ratio<=1. ftol is too small. no further "
      "reduction in the sum of squares is possible",
      "delta<=epsmch*xnorm. xtol is too small. no further improvement in the approximate "
      "solution x is possible",
      "gnorm<=epsmch. gtol is too small. fvec is orthogonal to the columns of the jacobian to "
      "machine precision",
      "max_iter!=0 && iter>=max_iter. The number of iterations hits the maximum",
      "user error in compute_cost()",
      "user error in compute_sparse_jacobian()",
      "user error in update_unknown()",
      "user error in monitor_progress()",
      "n>m",
      "m==0 || n==0",
      "user error in j_norm()",
      "user error in jtf()",
      "user error in jtj_quadratic()",
      "user error in update_pinv_jtj_diag()",
      "user error in pinv_jtj_x()",
      "user error in j_fullrank()",
      "user error in pinv_jtj_quadratic()",
      "user error in report_initial_residual()",
      "user error in report_iteration_residual()",
      "user error in report_final_residual()",
      "monitor_progress() returns false",
  };
  sparse_lm_control control;
  for (std::uint64_t code = 0; code < expected.size(); ++code) {
    control.info = lm_stop{code};
    EXPECT_EQ(sparse_lm_optimizer::stop_condition(control), expected[code]) << code;
  }
  // The table ends at 26, so 27 is the first value past it, and ~0 is the largest a 64-bit code
  // can hold.
  for (std::uint64_t code : {27ull, 28ull, 1000ull, ~0ull}) {
    control.info = lm_stop{code};
    EXPECT_STREQ(sparse_lm_optimizer::stop_condition(control), "unknown error code");
  }
}

TEST(SparseLmControl, ArmsAndFreesItsWorkspace) {
  sparse_lm_control control;
  control.arm(4, 2);
  EXPECT_EQ(control.xtol, 1e-8);
  EXPECT_EQ(control.ftol, 1e-10);
  EXPECT_EQ(control.gtol, 1e-5);
  EXPECT_EQ(control.maxfev, 800u);
  EXPECT_EQ(control.work.size(), 14u);
  // Set by hand to show that freeing the workspace leaves the counters and limits readable.
  control.iter = 3;
  control.free_workspace();
  EXPECT_TRUE(control.work.empty());
  // Clearing a vector keeps its capacity, so a capacity of 0 shows that the memory itself was
  // given back.
  EXPECT_EQ(control.work.capacity(), 0u);
  EXPECT_EQ(control.iter, 3u);
  EXPECT_EQ(control.maxfev, 800u);
}

}  // namespace
