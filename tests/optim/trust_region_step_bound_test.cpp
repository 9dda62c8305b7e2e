// The trust-region update both Levenberg-Marquardt engines apply after every
// trial step, case by case: the engines' own tests see only where a run
// ends, so a changed shrink or widen rule would pass them.
#include <gtest/gtest.h>

#include <string>

#include "solvix/optim/trust_region_step_bound.h"

namespace {

struct StepBoundCase {
  const char* name;
  double ratio, actred, dirder, fnorm, fnorm1, pnorm;
  double delta, par;                  // before
  double expected_delta, expected_par;  // after
};

// delta = 4 and pnorm = 1 unless a case says otherwise, so that min(delta,
// 10 pnorm) picks delta; the cases that shrink name their factor temp.
const StepBoundCase kCases[] = {
    // A poor step that still reduced the cost halves the bound.
    {"quarter_with_reduction", 0.25, 0.1, -1.0, 1.0, 0.9, 1.0, 4.0, 2.0, 0.5 * 4.0, 2.0 / 0.5},
    {"poor_with_reduction", 0.1, 0.1, -1.0, 1.0, 0.9, 1.0, 4.0, 2.0, 0.5 * 4.0, 2.0 / 0.5},
    // min(delta, 10 pnorm) takes 10 pnorm when the step was short.
    {"short_step_caps_the_bound", 0.1, 0.1, -1.0, 1.0, 0.9, 0.3, 4.0, 2.0, 0.5 * 3.0, 2.0 / 0.5},
    // An increase: temp = dirder / (2 dirder + actred).
    {"increase_interpolates", 0.1, -0.2, -1.0, 1.0, 1.05, 1.0, 4.0, 1.0,
     (-1.0 / (2.0 * -1.0 + -0.2)) * 4.0, 1.0 / (-1.0 / (2.0 * -1.0 + -0.2))},
    // temp below 0.1 is raised to 0.1.
    {"increase_floor", 0.1, -1.0, -0.01, 1.0, 1.2, 1.0, 4.0, 1.0, 0.1 * 4.0, 1.0 / 0.1},
    // A trial ten times worse takes 0.1 whatever the interpolation says.
    {"ten_times_worse", -5.0, -1.0, -1.0, 1.0, 10.0, 1.0, 4.0, 1.0, 0.1 * 4.0, 1.0 / 0.1},
    {"just_under_ten_times_worse", -5.0, -1.0, -1.0, 1.0, 9.99, 1.0, 4.0, 1.0,
     (-1.0 / (2.0 * -1.0 + -1.0)) * 4.0, 1.0 / (-1.0 / (2.0 * -1.0 + -1.0))},
    // Between a quarter and three quarters nothing changes with par > 0 ...
    {"middling_keeps_the_bound", 0.5, 0.5, -1.0, 1.0, 0.7, 1.0, 4.0, 1.0, 4.0, 1.0},
    {"just_over_a_quarter", 0.2500001, 0.5, -1.0, 1.0, 0.7, 1.0, 4.0, 1.0, 4.0, 1.0},
    {"just_under_three_quarters", 0.7499999, 0.5, -1.0, 1.0, 0.7, 1.0, 4.0, 1.0, 4.0, 1.0},
    // ... but a Gauss-Newton step (par = 0) sets the bound to twice its length.
    {"gauss_newton_step_widens", 0.5, 0.5, -1.0, 1.0, 0.7, 1.5, 4.0, 0.0, 2.0 * 1.5, 0.0},
    // A good step widens to twice the step and halves par.
    {"three_quarters_widens", 0.75, 0.75, -1.0, 1.0, 0.5, 1.5, 4.0, 1.0, 2.0 * 1.5, 0.5},
    {"very_good_widens", 1.2, 0.9, -1.0, 1.0, 0.3, 0.5, 4.0, 3.0, 2.0 * 0.5, 1.5},
};

class StepBound : public ::testing::TestWithParam<StepBoundCase> {};

TEST_P(StepBound, FollowsTheShrinkAndWidenRule) {
  const StepBoundCase& c = GetParam();
  double delta = c.delta, par = c.par;
  solvix::optim::update_step_bound(c.ratio, c.actred, c.dirder, c.fnorm, c.fnorm1, c.pnorm, delta,
                                   par);
  EXPECT_DOUBLE_EQ(delta, c.expected_delta);
  EXPECT_DOUBLE_EQ(par, c.expected_par);
}

INSTANTIATE_TEST_SUITE_P(Cases, StepBound, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
