/*
 * Checks the real root finders for cubics and quadratics and the complex one for quartics against
 * polynomials with known roots. The tables compare roots by position, so a change of order fails
 * them even when the values are right; the cases built from chosen roots sort the results first
 * and test accuracy alone. The cubic table also takes zero leading coefficients, which leave a
 * quadratic, a linear or a constant equation.
 */
#include "solvix/math/polynomial_roots.h"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <vector>

namespace solvix {
namespace {

struct cubic_case {
  const char* name;
  double a, b, c, d;
  std::vector<double> roots;  // in the order returned
  double tolerance;
};

TEST(CubicRootsReal, EdgeTableWithRootOrder) {
  // The order is not a plain sort: 2, -1, 0.5 in one row, 0, 1, -1 in another. The triple root
  // comes back once, while a double root beside a zero constant comes back twice. In the
  // overflowing row the root -1e300 / 1e-300 has no finite double, so none is returned.
  for (const cubic_case& t : {
           cubic_case{"three real", 1, -6, 11, -6, {3, 2, 1}, 1e-12},
           cubic_case{"three real, scaled", 2, -3, -3, 2, {2, -1, 0.5}, 1e-12},
           cubic_case{"large-end cube root", 1, 0, 0, -8, {2}, 1e-14},
           cubic_case{"large-end cube root, negative", 1, 0, 0, 8, {-2}, 1e-14},
           cubic_case{"small-end cube root", 2, 3, 3, 1, {-0.5}, 1e-14},
           cubic_case{"triple root", 1, -3, 3, -1, {1}, 1e-12},
           cubic_case{"zero constant", 1, 0, -1, 0, {0, 1, -1}, 1e-15},
           cubic_case{"zero constant, double root", 1, -2, 1, 0, {0, 1, 1}, 1e-15},
           cubic_case{"zero constant and linear term", 2, 4, 0, 0, {0, 0, -2}, 0},
           cubic_case{"zero constant, complex pair", 1, 0, 1, 0, {0}, 0},
           cubic_case{"quadratic", 0, 1, -3, 2, {2, 1}, 1e-15},
           cubic_case{"quadratic, double root", 0, 1, -2, 1, {1, 1}, 0},
           cubic_case{"quadratic, complex", 0, 1, 0, 1, {}, 0},
           cubic_case{"quadratic without constant", 0, 2, 4, 0, {0, -2}, 0},
           cubic_case{"linear", 0, 0, 2, 4, {-2}, 0},
           cubic_case{"constant", 0, 0, 0, 1, {}, 0},
           cubic_case{"overflowing linear root", 0, 0, 1e-300, 1e300, {}, 0},
           cubic_case{"small leading coefficient", 1e-3, 1, 2, 1, {-997.997, -1.0332, -0.9698}, 5e-4},
           cubic_case{"one real root", 1, 0, 1, 1, {-0.6823278038280193}, 1e-14},
       }) {
    double roots[3] = {-7, -7, -7};
    const int count = cubic_roots_real(t.a, t.b, t.c, t.d, roots);
    ASSERT_EQ(count, static_cast<int>(t.roots.size())) << t.name;
    for (int i = 0; i < count; ++i) EXPECT_NEAR(roots[i], t.roots[i], t.tolerance) << t.name << " " << i;
    for (int i = count; i < 3; ++i) EXPECT_EQ(roots[i], -7) << t.name << ": wrote past the count";
  }
}

TEST(CubicRootsReal, RootsSatisfyRandomCubics) {
  // Products of known roots across scales.
  for (const double scale : {1e-6, 1.0, 1e6}) {
    const double r1 = 0.3 * scale, r2 = -1.7 * scale, r3 = 4.1 * scale;
    // Vieta's formulas for a leading 1: at scale 1 they give b = -2.7, c = -6.25 and d = 2.091.
    const double b = -(r1 + r2 + r3), c = r1 * r2 + r1 * r3 + r2 * r3, d = -r1 * r2 * r3;
    double roots[3];
    ASSERT_EQ(cubic_roots_real(1, b, c, d, roots), 3);
    std::vector<double> found(roots, roots + 3);
    std::sort(found.begin(), found.end());
    // Sorted, the roots run r2, r1, r3; the tolerance grows with the scale, so the relative
    // accuracy asked for stays the same.
    EXPECT_NEAR(found[0], r2, 1e-12 * scale);
    EXPECT_NEAR(found[1], r1, 1e-12 * scale);
    EXPECT_NEAR(found[2], r3, 1e-12 * scale);
  }
}

TEST(QuadraticRootsReal, Table) {
  double r1 = 0, r2 = 0;
  EXPECT_EQ(quadratic_roots_real(1, -3, 2, r1, r2), 2);
  EXPECT_EQ(r1, 2);
  EXPECT_EQ(r2, 1);
  EXPECT_EQ(quadratic_roots_real(2, 3, 0, r1, r2), 2);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, -1.5);
  // With the first case this shows the root of larger magnitude coming first, 2 before 1 and -2
  // before -1; with a zero constant, 0 came first instead.
  EXPECT_EQ(quadratic_roots_real(1, 3, 2, r1, r2), 2);
  EXPECT_EQ(r1, -2);
  EXPECT_EQ(r2, -1);
  EXPECT_EQ(quadratic_roots_real(1, 0, 1, r1, r2), 0);
  try {
    // 1e-17 is not zero, yet beside coefficients of 1 it is refused as if it were, with an
    // exception rather than a count.
    quadratic_roots_real(1e-17, 1, 1, r1, r2);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "quadratic_roots_real(): the coefficient of the highest power is zero");
  }
}

struct quartic_case {
  const char* name;
  double a, b, c, d, e;
  std::complex<double> x[4];
  double tolerance;
};

TEST(SolveQuartic, EdgeTableWithRootOrder) {
  using c = std::complex<double>;
  // In the first row x^4 - 10 x^2 + 9 = (x^2 - 9)(x^2 - 1) gives 3, -3, 1, -1. The last row adds a
  // linear term of 1e-9 and must still land on these roots within 1e-9.
  for (const quartic_case& t : {
           quartic_case{"biquadratic", 1, 0, -10, 0, 9, {c(3, 0), c(-3, 0), c(1, 0), c(-1, 0)}, 1e-12},
           quartic_case{"biquadratic, imaginary pair", 1, 0, 0, 0, -1, {c(1, 0), c(-1, 0), c(0, 1), c(0, -1)}, 1e-12},
           quartic_case{"four real, complex resolvent", 1, -11, 41, -61, 30,
                        {c(5, 0), c(3, 0), c(2, 0), c(1, 0)}, 1e-9},
           quartic_case{"R vanishes", 1, 0, -3, 1, -0.75,
                        {c(0.147537, -0.465033), c(0.147537, 0.465033), c(1.633676, 0), c(-1.928751, 0)}, 1e-6},
           quartic_case{"two complex pairs", 1, 0, 0, 1, 1,
                        {c(0.727136, 0.934099), c(0.727136, -0.934099), c(-0.727136, 0.430014),
                         c(-0.727136, -0.430014)}, 1e-6},
           quartic_case{"beta below 1e-8", 1, 0, -10, 1e-9, 9, {c(3, 0), c(-3, 0), c(1, 0), c(-1, 0)}, 1e-9},
       }) {
    double re[4], im[4];
    solve_quartic(t.a, t.b, t.c, t.d, t.e, re[0], im[0], re[1], im[1], re[2], im[2], re[3], im[3]);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(re[i], t.x[i].real(), t.tolerance) << t.name << " x" << i + 1;
      EXPECT_NEAR(im[i], t.x[i].imag(), t.tolerance) << t.name << " x" << i + 1;
    }
  }
  // The imaginary pair of x^4 - 1 keeps its signs: +i before -i.
  double re[4], im[4];
  solve_quartic(1, 0, 0, 0, -1, re[0], im[0], re[1], im[1], re[2], im[2], re[3], im[3]);
  EXPECT_GT(im[2], 0);
  EXPECT_LT(im[3], 0);
}

TEST(SolveQuartic, RootsOfAShiftedScaledQuartic) {
  // 2 (x - 0.5)(x + 2)(x - 1.5)(x + 0.25): the depressed form has beta != 0.
  const double r[4] = {0.5, -2, 1.5, -0.25};
  double p[5] = {2, 0, 0, 0, 0};
  // Multiply out.
  double poly[5] = {1, 0, 0, 0, 0};
  int degree = 0;
  for (const double root : r) {
    // Multiplies by (x - root) in place. Going down from the top keeps poly[i - 1] at its old
    // value until it is used; after 0.5 and -2 the array starts 1, 1.5, -1.
    for (int i = degree + 1; i > 0; --i) poly[i] = poly[i] - root * poly[i - 1];
    ++degree;
  }
  for (int i = 0; i < 5; ++i) p[i] = 2 * poly[i];
  double re[4], im[4];
  solve_quartic(p[0], p[1], p[2], p[3], p[4], re[0], im[0], re[1], im[1], re[2], im[2], re[3], im[3]);
  std::vector<double> found(re, re + 4);
  // Sorting loses which imaginary part belongs to which root, which does no harm as all four must
  // be near zero.
  std::sort(found.begin(), found.end());
  const std::vector<double> expected = {-2, -0.25, 0.5, 1.5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(found[i], expected[i], 1e-9);
    EXPECT_NEAR(im[i], 0, 1e-9);
  }
}

}  // namespace
}  // namespace solvix
