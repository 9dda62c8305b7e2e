#include "solvix/twoview/e_matrix_5point_coefficients.h"

#include <array>

namespace solvix {
namespace {

// A polynomial of degree at most 3 in x, y, z, stored in the column order of
// K: ten cubic monomials, six quadratic, three linear, then the constant.
using poly = std::array<double, 20>;

constexpr int monomial_index(int a, int b, int c) {
  // Exponents of x, y, z.
  switch (a * 100 + b * 10 + c) {
    case 300: return 0;
    case 210: return 1;
    case 120: return 2;
    case 30: return 3;
    case 201: return 4;
    case 111: return 5;
    case 21: return 6;
    case 102: return 7;
    case 12: return 8;
    case 3: return 9;
    case 200: return 10;
    case 110: return 11;
    case 20: return 12;
    case 101: return 13;
    case 11: return 14;
    case 2: return 15;
    case 100: return 16;
    case 10: return 17;
    case 1: return 18;
    case 0: return 19;
    default: return -1;
  }
}

struct exponents {
  int a, b, c;
};

constexpr std::array<exponents, 20> monomial_exponents() {
  std::array<exponents, 20> e{};
  for (int a = 0; a <= 3; ++a)
    for (int b = 0; a + b <= 3; ++b)
      for (int c = 0; a + b + c <= 3; ++c) e[monomial_index(a, b, c)] = {a, b, c};
  return e;
}

// product_index[i][j]: the monomial of monomial i times monomial j, or -1
// when the degree would exceed 3.
constexpr std::array<std::array<int, 20>, 20> product_table() {
  constexpr auto e = monomial_exponents();
  std::array<std::array<int, 20>, 20> t{};
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const int a = e[i].a + e[j].a, b = e[i].b + e[j].b, c = e[i].c + e[j].c;
      t[i][j] = a + b + c <= 3 ? monomial_index(a, b, c) : -1;
    }
  return t;
}

constexpr auto product_index = product_table();

// First monomial of the terms of degree <= d: the degree-d-or-less part of a
// poly occupies [first[d], 20).
constexpr int first_of_degree[4] = {19, 16, 10, 0};

// acc += p * q where deg p <= dp and deg q <= dq (dp + dq <= 3). Unrolled
// with the degrees known, every product lands in a fixed place of acc.
template <int dp, int dq>
[[gnu::always_inline]] inline void multiply_add(const poly& p, const poly& q, poly& acc) {
#pragma GCC unroll 20
  for (int i = first_of_degree[dp]; i < 20; ++i) {
    const double pi = p[i];
#pragma GCC unroll 20
    for (int j = first_of_degree[dq]; j < 20; ++j) acc[product_index[i][j]] += pi * q[j];
  }
}

}  // namespace

void e_matrix_5point_coefficients(const double* basis, double* k) {
  const double* x = basis;
  const double* y = basis + 9;
  const double* z = basis + 18;
  const double* w = basis + 27;

  // Entries of E as linear polynomials, row by row.
  std::array<poly, 9> e{};
  for (int i = 0; i < 9; ++i) {
    e[i][16] = x[i];
    e[i][17] = y[i];
    e[i][18] = z[i];
    e[i][19] = w[i];
  }
  auto at = [&](int r, int c) -> const poly& { return e[3 * r + c]; };

  // E E^T, symmetric, quadratic.
  std::array<poly, 9> eet{};
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) {
      poly& s = eet[3 * r + c];
      for (int t = 0; t < 3; ++t) multiply_add<1, 1>(at(r, t), at(c, t), s);
      eet[3 * c + r] = s;
    }

  poly half_trace{};
  for (int i = 0; i < 20; ++i) half_trace[i] = 0.5 * (eet[0][i] + eet[4][i] + eet[8][i]);

  // T = E E^T E - 1/2 trace(E E^T) E, rows of K taken column by column.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      poly t{};
      for (int s = 0; s < 3; ++s) multiply_add<2, 1>(eet[3 * r + s], at(s, c), t);
      poly h{};
      multiply_add<2, 1>(half_trace, at(r, c), h);
      const int row = 3 * c + r;
      for (int m = 0; m < 20; ++m) k[row + 10 * m] = t[m] - h[m];
    }

  // det E by the first row's cofactors.
  poly c0{}, c1{}, c2{}, minus{};
  multiply_add<1, 1>(at(1, 1), at(2, 2), c0);
  multiply_add<1, 1>(at(1, 2), at(2, 1), minus);
  for (int m = 0; m < 20; ++m) c0[m] -= minus[m];
  minus = {};
  multiply_add<1, 1>(at(1, 2), at(2, 0), c1);
  multiply_add<1, 1>(at(1, 0), at(2, 2), minus);
  for (int m = 0; m < 20; ++m) c1[m] -= minus[m];
  minus = {};
  multiply_add<1, 1>(at(1, 0), at(2, 1), c2);
  multiply_add<1, 1>(at(1, 1), at(2, 0), minus);
  for (int m = 0; m < 20; ++m) c2[m] -= minus[m];
  poly det{};
  multiply_add<1, 2>(at(0, 0), c0, det);
  multiply_add<1, 2>(at(0, 1), c1, det);
  multiply_add<1, 2>(at(0, 2), c2, det);
  for (int m = 0; m < 20; ++m) k[9 + 10 * m] = det[m];
}

}  // namespace solvix
