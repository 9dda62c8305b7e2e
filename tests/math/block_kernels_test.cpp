/*
 * Checks the dense block kernels against plain loops written out in each test. The operands are
 * random blocks with padding columns, so the comparisons cover the values a kernel should change
 * as well as the padding, spare rows and spare elements it must leave alone. Kernels that take a
 * cursor move it past the rows they used, and the tests check that position too. A cursor
 * therefore has to be set again before the same block is passed a second time.
 */
#include "solvix/math/block_kernels.h"
#include "tests/support/gcc_false_positives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace solvix::math {
namespace {

// A block stored with padding columns, so strides differ from widths and any
// write past a row's end shows up.
struct padded_block {
  std::uint64_t rows, cols, stride;
  std::vector<double> data;

  // Padding is filled with random values too, so a stray write there changes something. The extra
  // element keeps the buffer non-empty when a size is zero. Five rows of nine with padding 3 have
  // stride 12 and 61 elements.
  padded_block(std::uint64_t r, std::uint64_t c, std::uint64_t pad, std::mt19937& rng)
      : rows(r), cols(c), stride(c + pad), data(r * (c + pad) + 1) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : data) v = u(rng);
  }
  double& at(std::uint64_t i, std::uint64_t j) { return data[i * stride + j]; }
  // The view borrows the block's storage and is valid only while the block lives.
  block_view view() { return {data.data(), stride}; }
};

// Returns one element more than asked. Output vectors use it as a guard: a kernel that writes past
// the end changes y[m].
std::vector<double> random_vector(std::size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n + 1);
  for (double& x : v) x = u(rng);
  return v;
}

struct sizes {
  std::uint64_t m, n, k;
};

class BlockKernels : public ::testing::TestWithParam<sizes> {
 protected:
  // The seed is fixed, so a failing case repeats with the same numbers.
  std::mt19937 rng{17};
};

TEST_P(BlockKernels, OuterProductMatchesNaiveLoopAndMovesCursor) {
  const auto [m, n, k] = GetParam();
  (void)k;
  padded_block b(m, n, 3, rng);
  const auto before = b.data;
  const auto x = random_vector(m, rng), a = random_vector(n, rng);
  block_view cursor = b.view();
  // The cursor is passed as a named variable because the call advances it by m rows, padding
  // included.
  block_add_outer_product(x.data(), m, a.data(), n, cursor);
  EXPECT_EQ(cursor.row, b.data.data() + m * b.stride);
  for (std::uint64_t i = 0; i < m; ++i)
    for (std::uint64_t j = 0; j < b.stride; ++j) {
      // The inner loop runs over the full stride, so for j >= n the expected value is simply the
      // old padding. Each entry gains a single product, which leaves no summing order to differ
      // and allows an exact comparison.
      const double expected = before[i * b.stride + j] + (j < n ? x[i] * a[j] : 0.0);
      EXPECT_EQ(b.at(i, j), expected);
    }
}

// Computes d += J^T * J for an m by n block J, but only where q >= p. Entries below the diagonal
// and in the padding must keep their random start values.
TEST_P(BlockKernels, JtJUpperTouchesOnlyTheUpperTriangle) {
  const auto [m, n, k] = GetParam();
  (void)k;
  padded_block j(m, n, 2, rng);
  padded_block d(n, n, 1, rng);
  const auto before = d.data;
  const_block_view cursor = j.view();
  block_accumulate_jtj_upper(m, n, cursor, d.view());
  EXPECT_EQ(cursor.row, j.data.data() + m * j.stride);
  for (std::uint64_t p = 0; p < n; ++p)
    for (std::uint64_t q = 0; q < d.stride; ++q) {
      double expected = before[p * d.stride + q];
      if (q >= p && q < n)
        for (std::uint64_t i = 0; i < m; ++i) expected += j.at(i, p) * j.at(i, q);
      // A small tolerance is used because the kernel may add the m products in a different order
      // from this loop, which changes the rounding.
      EXPECT_NEAR(d.at(p, q), expected, 1e-14) << p << "," << q;
    }
}

TEST_P(BlockKernels, GemvAndTransposedGemvMatchNaiveLoops) {
  const auto [m, n, k] = GetParam();
  (void)k;
  padded_block a(m, n, 2, rng);
  const auto x = random_vector(n, rng), xt = random_vector(m, rng);
  auto y = random_vector(m, rng), yt = random_vector(n, rng);
  const auto y0 = y, yt0 = yt;

  const_block_view cursor = a.view();
  block_gemv_accumulate(cursor, m, n, x.data(), y.data());
  EXPECT_EQ(cursor.row, a.data.data() + m * a.stride);
  for (std::uint64_t i = 0; i < m; ++i) {
    double expected = y0[i];
    for (std::uint64_t jj = 0; jj < n; ++jj) expected += a.at(i, jj) * x[jj];
    // The comparison is exact, so the kernel must give the same rounding as this loop, which
    // starts from the old y and adds the products from left to right. Reordering the sum for speed
    // can make this fail.
    EXPECT_EQ(y[i], expected);
  }
  EXPECT_EQ(y[m], y0[m]);

  // The first call left the cursor behind the last row, so it is set back to the start for the
  // transposed product.
  cursor = a.view();
  block_gemv_transposed_accumulate(xt.data(), m, cursor, n, yt.data());
  EXPECT_EQ(cursor.row, a.data.data() + m * a.stride);
  for (std::uint64_t jj = 0; jj < n; ++jj) {
    double expected = yt0[jj];
    for (std::uint64_t i = 0; i < m; ++i) expected += xt[i] * a.at(i, jj);
    EXPECT_EQ(yt[jj], expected);
  }
  EXPECT_EQ(yt[n], yt0[n]);
}

// Here a is m by k and s is m by n, so a^T * s is k by n and is added to d. Both inputs are walked
// down their m shared rows, which is why both cursors move while d is passed as a plain view.
TEST_P(BlockKernels, GemmAccumulateAddsATransposeS) {
  const auto [m, n, k] = GetParam();
  padded_block a(m, k, 1, rng), s(m, n, 2, rng);
  padded_block d(k + 1, n, 1, rng);  // one spare row that must stay as it was
  const auto before = d.data;
  const_block_view ca = a.view(), cs = s.view();
  block_gemm_accumulate(ca, m, k, cs, n, d.view());
  EXPECT_EQ(ca.row, a.data.data() + m * a.stride);
  EXPECT_EQ(cs.row, s.data.data() + m * s.stride);
  for (std::uint64_t t = 0; t <= k; ++t)
    for (std::uint64_t jj = 0; jj < d.stride; ++jj) {
      double expected = before[t * d.stride + jj];
      if (t < k && jj < n)
        for (std::uint64_t i = 0; i < m; ++i) expected += a.at(i, t) * s.at(i, jj);
      EXPECT_NEAR(d.at(t, jj), expected, 1e-14);
    }
}

TEST_P(BlockKernels, GemmSetsStartValuePlusProduct) {
  const auto [m, n, k] = GetParam();
  padded_block a(m, k, 2, rng), b(k, n, 3, rng), q(m + 1, n, 1, rng);
  const auto before = q.data;
  block_view cursor = q.view();
  block_gemm(a.view(), m, k, b.view(), n, cursor, 0.25);
  EXPECT_EQ(cursor.row, q.data.data() + m * q.stride);
  for (std::uint64_t i = 0; i <= m; ++i)
    for (std::uint64_t jj = 0; jj < q.stride; ++jj) {
      double expected = before[i * q.stride + jj];
      if (i < m && jj < n) {
        expected = 0.25;
        for (std::uint64_t t = 0; t < k; ++t) expected += a.at(i, t) * b.at(t, jj);
      }
      EXPECT_EQ(q.at(i, jj), expected);
    }
}

TEST_P(BlockKernels, QuadraticFormReadsOnlyTheUpperTriangle) {
  const auto [m, n, k] = GetParam();
  (void)m;
  (void)k;
  padded_block a(n, n, 1, rng);
  // Poison the lower triangle: it must not be read.
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t jj = 0; jj < i; ++jj) a.at(i, jj) = 1e300;
  const auto x = random_vector(n, rng);
  double expected = 0.0;
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t jj = 0; jj < n; ++jj)
      expected += x[i] * x[jj] * (jj >= i ? a.at(i, jj) : a.at(jj, i));
  const_block_view cursor = a.view();
  EXPECT_NEAR(upper_symmetric_quadratic_form(cursor, x.data(), n), expected, 1e-13);
  EXPECT_EQ(cursor.row, a.data.data() + n * a.stride);
}

// The first three sizes set m, n and k to zero in turn, so empty loops and cursors that don't move
// are covered. The others go from a single element to blocks wider than they are tall.
VISTREL_GCC_RESTRICT_FALSE_POSITIVE_BEGIN
INSTANTIATE_TEST_SUITE_P(Sizes, BlockKernels,
                         ::testing::Values(sizes{0, 3, 2}, sizes{4, 0, 2}, sizes{3, 4, 0},
                                           sizes{1, 1, 1}, sizes{5, 9, 4}, sizes{2, 6, 2}),
                         [](const auto& param_info) {
                           // Spells the sizes out, so the case 5, 9, 4 is reported as m5n9k4.
                           return "m" + std::to_string(param_info.param.m) + "n" +
                                  std::to_string(param_info.param.n) + "k" +
                                  std::to_string(param_info.param.k);
                         });
VISTREL_GCC_RESTRICT_FALSE_POSITIVE_END

TEST(BlockKernelsFixed, JtJUpperFixedLeavesTheLowerEntry) {
  // The columns are 1, 3, 5 and 2, 4, 6. Their products sum to 35, 44 and 56, so d becomes 45, 64
  // and 86, while the lower entry keeps its -7. Whole numbers this small are exact in a double, so
  // plain equality is enough.
  const double j[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};  // three rows of two
  double d[4] = {10.0, 20.0, -7.0, 30.0};
  block_accumulate_jtj_upper_fixed(3, 2, j, d);
  EXPECT_EQ(d[0], 10.0 + 1 + 9 + 25);
  EXPECT_EQ(d[1], 20.0 + 2 + 12 + 30);
  EXPECT_EQ(d[2], -7.0);
  EXPECT_EQ(d[3], 30.0 + 4 + 16 + 36);
}

TEST(BlockKernelsFixed, QuadraticFormOfOrderZeroAndOne) {
  double a[1] = {3.0};
  const double x[1] = {2.0};
  const_block_view view{a, 1};
  // Order zero reads no row and leaves the cursor where it was, which is why the same view can be
  // used for the next call, where 2 * 3 * 2 gives 12.
  EXPECT_EQ(upper_symmetric_quadratic_form(view, x, 0), 0.0);
  EXPECT_EQ(view.row, a);
  EXPECT_EQ(upper_symmetric_quadratic_form(view, x, 1), 12.0);
}

TEST(BlockKernelsFixed, GemmWorksInPlaceOnSeparateRegionsOfOneArray) {
  // The five-point layout: roots with stride 4, basis rows with stride 9 and
  // the output rows, all in one buffer.
  std::vector<double> buffer(60, 0.0);
  const double roots[8] = {1, 2, 3, 1, -1, 0.5, 0, 1};
  std::copy(roots, roots + 8, buffer.begin());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 9; ++c) buffer[8 + 9 * r + c] = r * 10 + c;
  block_view out{buffer.data() + 44, 8};
  // Multiplies a 2 by 4 block by a 4 by 8 block. The basis rows are nine wide, so their last
  // column is stepped over by the stride and never used. The first output entry is 1*0 + 2*10 +
  // 3*20 + 1*30 = 110.
  block_gemm({buffer.data(), 4}, 2, 4, {buffer.data() + 8, 9}, 8, out, 0.0);
  EXPECT_EQ(out.row, buffer.data() + 60);
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 8; ++c) {
      double expected = 0.0;
      for (int t = 0; t < 4; ++t) expected += roots[4 * i + t] * (t * 10 + c);
      EXPECT_EQ(buffer[44 + 8 * i + c], expected);
    }
}

}  // namespace
}  // namespace solvix::math
