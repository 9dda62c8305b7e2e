// Bad arguments come back to the caller as INFO < 0 instead of ending the
// process (the reference XERBLA STOPs with status 0, which a test run would
// count as a pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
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

// Callers that catch std::runtime_error also catch lapack_error.
static_assert(std::is_base_of_v<std::runtime_error, solvix::math::lapack_error>);

// Returns the INFO of one DGESVD call on a matrix of ones. The buffers are sized for a leading
// dimension of 4, so m and n must not exceed 4. The workspace has at least one element even when
// lwork is zero or negative.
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
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 42 means the call returned with the right INFO and 43 that it returned with a wrong one. Both
  // differ from the 0 of a STOP, so the three outcomes cannot be confused.
  EXPECT_EXIT(std::_Exit(dgesvd_with(-1, 3, 64) == -3 ? 42 : 43), ::testing::ExitedWithCode(42),
              "");
}

TEST(LapackArguments, TooShortWorkspaceNamesTheLworkArgument) {
  clear_lapack_argument_report();
  // A 4x4 problem needs at least max(3*4 + 4, 5*4) = 20 doubles, so a length of 1 is refused.
  // LWORK is the 13th argument, hence -13.
  EXPECT_EQ(dgesvd_with(4, 4, 1), -13);
  EXPECT_EQ(last_lapack_argument_report().parameter, 13);
}

// OpenBLAS carries its own versions of some of these (the Cholesky and LU
// ones) beside the reference code it embeds; every path must reach our
// xerbla_ rather than end the process.
struct BadOrderCase {
  const char* routine;
  // A plain function pointer suffices because the lambdas capture nothing. Their buffers are sized
  // for orders up to 4.
  int (*call)(int n);  // INFO of the routine with order N = n
  int order_position;  // 1-based position of N
};

void PrintTo(const BadOrderCase& c, std::ostream* os) { *os << c.routine; }

std::vector<double> scratch(std::size_t count) { return std::vector<double>(count, 1.0); }

// The position of N depends on what precedes it: nothing in DGESV (1), one UPLO flag in the
// Cholesky routines (2), two flags in DGEEV and DSYEV (3), and M in DGELSS (2).
const BadOrderCase kBadOrderCases[] = {
    {"DPOTRF", [](int n) {
       auto a = scratch(16);
       const char u = 'U';
       const int ld = 4;
       int info = 0;
       dpotrf_(&u, &n, a.data(), &ld, &info, 1);
       return info;
     }, 2},
    {"DPOTRS", [](int n) {
       auto a = scratch(16), b = scratch(4);
       const char u = 'U';
       const int ld = 4, nrhs = 1;
       int info = 0;
       dpotrs_(&u, &n, &nrhs, a.data(), &ld, b.data(), &ld, &info, 1);
       return info;
     }, 2},
    {"DPOTRI", [](int n) {
       auto a = scratch(16);
       const char u = 'U';
       const int ld = 4;
       int info = 0;
       dpotri_(&u, &n, a.data(), &ld, &info, 1);
       return info;
     }, 2},
    {"DGESV", [](int n) {
       auto a = scratch(16), b = scratch(4);
       int ipiv[4] = {};
       const int ld = 4, nrhs = 1;
       int info = 0;
       dgesv_(&n, &nrhs, a.data(), &ld, ipiv, b.data(), &ld, &info);
       return info;
     }, 1},
    {"DSYTRF", [](int n) {
       auto a = scratch(16), work = scratch(64);
       int ipiv[4] = {};
       const char u = 'U';
       const int ld = 4, lwork = 64;
       int info = 0;
       dsytrf_(&u, &n, a.data(), &ld, ipiv, work.data(), &lwork, &info, 1);
       return info;
     }, 2},
    {"DGEEV", [](int n) {
       auto a = scratch(16), wr = scratch(4), wi = scratch(4), v = scratch(16), work = scratch(64);
       const char no = 'N', yes = 'V';
       const int ld = 4, lwork = 64;
       int info = 0;
       // The same buffer serves as VL and VR, which works because JOBVL = 'N' leaves VL
       // unreferenced.
       dgeev_(&no, &yes, &n, a.data(), &ld, wr.data(), wi.data(), v.data(), &ld, v.data(), &ld,
              work.data(), &lwork, &info, 1, 1);
       return info;
     }, 3},
    {"DSYEV", [](int n) {
       auto a = scratch(16), w = scratch(4), work = scratch(64);
       const char v = 'V', u = 'U';
       const int ld = 4, lwork = 64;
       int info = 0;
       dsyev_(&v, &u, &n, a.data(), &ld, w.data(), work.data(), &lwork, &info, 1, 1);
       return info;
     }, 3},
    {"DGELSS", [](int n) {
       auto a = scratch(16), b = scratch(4), s = scratch(4), work = scratch(64);
       // M stays valid, so N is the argument that gets reported.
       const int m = 4, ld = 4, nrhs = 1, lwork = 64;
       const double rcond = -1.0;
       int rank = 0, info = 0;
       dgelss_(&m, &n, &nrhs, a.data(), &ld, b.data(), &ld, s.data(), &rcond, &rank, work.data(),
               &lwork, &info);
       return info;
     }, 2},
};

class LapackBadOrder : public ::testing::TestWithParam<BadOrderCase> {};

TEST_P(LapackBadOrder, ReturnsInfoNamingTheOrderAndIsRecorded) {
  const BadOrderCase& c = GetParam();
  clear_lapack_argument_report();
  EXPECT_EQ(c.call(-1), -c.order_position);
  const auto report = last_lapack_argument_report();
  EXPECT_EQ(report.routine, c.routine);
  EXPECT_EQ(report.parameter, c.order_position);
}

INSTANTIATE_TEST_SUITE_P(Routines, LapackBadOrder, ::testing::ValuesIn(kBadOrderCases),
                         [](const auto& param_info) { return std::string(param_info.param.routine); });

TEST(LapackArguments, ReportsAreKeptPerThread) {
  clear_lapack_argument_report();
  EXPECT_EQ(dgesvd_with(-1, 3, 64), -3);
  // Starts at -1 so that the expected 0 must come from the other thread's own, empty report.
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
  // Fractions round up (7.2 gives 8), while zero, negative and NaN give 1. Values too large for an
  // int saturate at INT_MAX. 2147483646.5 sits at the edge: rounding up gives 2147483647, exactly
  // INT_MAX.
  const Case cases[] = {{0.0, 1},           {-5.0, 1},     {std::nan(""), 1}, {1.0, 1},
                        {7.0, 7},           {7.2, 8},      {1e20, INT_MAX},   {DBL_MAX, INT_MAX},
                        {2147483646.5, INT_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(solvix::math::workspace_length(c.reported), c.expected) << c.reported;
}

TEST(LapackWorkspace, QueryPassesMinusOneAndReturnsInfo) {
  int seen_lwork = 0;
  // The callable stands in for a LAPACK routine. Its 41.5 must come back as 42, and its INFO must
  // come through unchanged although it signals an error.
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
