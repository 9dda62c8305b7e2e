// The BLAS the build links and the thread count it runs with. Registered
// twice: as the process starts by default, and with OPENBLAS_NUM_THREADS set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "solvix/math/blas_runtime.h"
#include "solvix/math/lapack.h"

namespace {

TEST(BlasRuntime, NamesTheLibraryTheBuildLinks) {
  EXPECT_EQ(std::string(solvix::math::blas_library()), VISTREL_EXPECTED_BLAS);
}

TEST(BlasRuntime, OneThreadUnlessTheUserSetTheCount) {
  const char* asked = std::getenv("OPENBLAS_NUM_THREADS");
  const int expected =
      asked != nullptr && std::string(VISTREL_EXPECTED_BLAS) == "openblas" ? std::atoi(asked) : 1;
  EXPECT_EQ(solvix::math::blas_thread_count(), expected);
}

// A factorisation large enough for OpenBLAS to split it among threads gives
// the same factor with whatever count the process runs.
TEST(BlasRuntime, FactorisationHoldsWithTheThreadsInUse) {
  const int n = 400;
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[j * n + i] = (i == j ? n : 0.0) + 1.0 / (1.0 + i + j);
  const std::vector<double> original = a;
  const char lower = 'L';
  int info = -1;
  dpotrf_(&lower, &n, a.data(), &n, &info, 1);
  ASSERT_EQ(info, 0);
  double worst = 0.0;
  for (int j = 0; j < n; j += 37)
    for (int i = j; i < n; i += 13) {
      double sum = 0.0;
      for (int k = 0; k <= j; ++k) sum += a[k * n + i] * a[k * n + j];
      worst = std::max(worst, std::abs(sum - original[j * n + i]));
    }
  EXPECT_LT(worst, 1e-12 * n);
}

}  // namespace
