#include "solvix/twoview/e_matrix_5point_elimination.h"

#include <cmath>
#include <utility>

namespace solvix {
namespace {

constexpr int rows = 10, columns = 20;

}  // namespace

bool e_matrix_5point_eliminate_cubics(double* k) {
  auto at = [k](int r, int c) -> double& { return k[r + rows * c]; };
  double inverse_pivot[rows];
  // Forward: the factorisation of C, carried along D as L⁻¹ P D.
  for (int j = 0; j < rows; ++j) {
    int pivot = j;
    double largest = std::abs(at(j, j));
    for (int r = j + 1; r < rows; ++r)
      if (std::abs(at(r, j)) > largest) {
        largest = std::abs(at(r, j));
        pivot = r;
      }
    if (!(largest > 0.0)) return false;
    if (pivot != j)
      for (int c = j; c < columns; ++c) std::swap(at(j, c), at(pivot, c));
    inverse_pivot[j] = 1.0 / at(j, j);
    double multiplier[rows];
    for (int r = j + 1; r < rows; ++r) multiplier[r] = at(r, j) *= inverse_pivot[j];
    for (int c = j + 1; c < columns; ++c) {
      const double f = at(j, c);
      for (int r = j + 1; r < rows; ++r) at(r, c) -= multiplier[r] * f;
    }
  }
  // Backward: U G = L⁻¹ P D, column by column of G.
  for (int c = rows; c < columns; ++c)
    for (int j = rows - 1; j >= 0; --j) {
      const double g = at(j, c) *= inverse_pivot[j];
      for (int r = 0; r < j; ++r) at(r, c) -= at(r, j) * g;
    }
  return true;
}

}  // namespace solvix
