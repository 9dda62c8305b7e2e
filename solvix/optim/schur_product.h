// The product kernel of the Schur assembly: a batch of points' camera terms
// subtracted from the upper triangle of the reduced system in one pass.
#pragma once

#include <cstddef>

namespace solvix::optim {

// Columns per panel of subtract_product_upper's z.
inline constexpr std::size_t product_panel_width = 8;

// out(i, j) -= sum_t y(i, t) z(j, t) for i, j < rows, on the upper triangle
// and on the entries left of it up to the start of i's panel (the caller
// overwrites the lower triangle). out has row stride `stride`. y is rows x
// width, row-major; z is held in column panels of product_panel_width
// columns, ceil(rows / product_panel_width) of them, each width x
// product_panel_width in t-major order, zero past the last column.
void subtract_product_upper(const double* y, const double* z, std::size_t rows,
                            std::size_t width, double* out, std::size_t stride);
// The same without wide vectors: what subtract_product_upper runs where the
// processor has no 256-bit multiply-add.
void subtract_product_upper_portable(const double* y, const double* z, std::size_t rows,
                                     std::size_t width, double* out, std::size_t stride);

}  // namespace solvix::optim
