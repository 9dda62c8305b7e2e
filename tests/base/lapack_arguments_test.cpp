// Bad arguments come back to the caller as INFO < 0 instead of ending the
// process (the reference XERBLA STOPs with status 0, which a test run would
// count as a pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_argument_check.h"
#include "solvix/math/lapack_error.h"
#include "solvix/math/lapack_workspace.h"

namespace {

using solvix::math::clear_lapack_argument_report;
using solvix::math::last_lapack_argument_report;

static_assert(std::is_base_of_v<std::runtime_error, solvix::math::lapack_error>);

int dgesvd_with(int m, int n, int lwork) {
  std::vector<double> a(16, 1.0), s(4), u(16), vt(16), work(std::max(lwork, 1));
  const char all = 'A';
  const int ld = 4;
  int info = 0;
  dgesvd_(&all, &all, &m, &n, a.data(), &ld, s.data(), u.data(), &ld, vt.data(), &ld, work.data(),
          &lwork, &info, 1, 1);
  return info;
}

TEST(LapackArguments, NegativeRowCountReturnsInfoMinus3AndIsRecorded) {
  clear_lapack_argument_report();
  EXPECT_EQ(dgesvd_with(-1, 3, 64), -3);
  const auto report = last_lapack_argument_report();
  EXPECT_EQ(report.routine, "DGESVD");
  EXPECT_EQ(report.parameter, 3);
  // Still running: a later call works and leaves the report alone.
  EXPECT_EQ(dgesvd_with(3, 3, 64), 0);
  EXPECT_EQ(last_lapack_argument_report().parameter, 3);
}

// In a child process, so a STOP inside LAPACK (exit status 0) fails the test.
TEST(LapackArgumentsDeathTest, ProcessContinuesAfterABadArgument) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(dgesvd_with(-1, 3, 64) == -3 ? 42 : 43), ::testing::ExitedWithCode(42),
              "");
}

TEST(LapackArguments, TooShortWorkspaceNamesTheLworkArgument) {
  clear_lapack_argument_report();
  EXPECT_EQ(dgesvd_with(4, 4, 1), -13);
  EXPECT_EQ(last_lapack_argument_report().parameter, 13);
}

TEST(LapackArguments, ReportsAreKeptPerThread) {
  clear_lapack_argument_report();
  EXPECT_EQ(dgesvd_with(-1, 3, 64), -3);
  int other_thread_parameter = -1;
  std::thread([&] { other_thread_parameter = last_lapack_argument_report().parameter; }).join();
  EXPECT_EQ(other_thread_parameter, 0);
  EXPECT_EQ(last_lapack_argument_report().parameter, 3);
}

TEST(LapackWorkspace, QueriedLengthIsRoundedUpAndAtLeastOne) {
  struct Case {
    double reported;
    int expected;
  };
  const Case cases[] = {{0.0, 1},           {-5.0, 1},     {std::nan(""), 1}, {1.0, 1},
                        {7.0, 7},           {7.2, 8},      {1e20, INT_MAX},   {DBL_MAX, INT_MAX},
                        {2147483646.5, INT_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(solvix::math::workspace_length(c.reported), c.expected) << c.reported;
}

TEST(LapackWorkspace, QueryPassesMinusOneAndReturnsInfo) {
  int seen_lwork = 0;
  const auto query = solvix::math::query_workspace([&](double* work, const int* lwork, int* info) {
    seen_lwork = *lwork;
    *work = 41.5;
    *info = -7;
  });
  EXPECT_EQ(seen_lwork, -1);
  EXPECT_EQ(query.info, -7);
  EXPECT_EQ(query.lwork, 42);
}

}  // namespace
