// Coefficient matrix of the five-point essential-matrix constraints.
#pragma once

namespace solvix {

// With E(x, y, z) = x X + y Y + z Z + W (each basis matrix nine doubles, row
// by row, given one after the other in basis[0..35]), writes the 10 x 20
// matrix K (column-major, leading dimension 10) of the ten cubic constraints
// E E^T E - 1/2 trace(E E^T) E = 0 (entries taken column by column) and
// det E = 0. Entry (r, c) is the coefficient of monomial c in constraint r,
// the monomials being
//   x^3 x^2y xy^2 y^3 x^2z xyz y^2z xz^2 yz^2 z^3 x^2 xy y^2 xz yz z^2 x y z 1.
void e_matrix_5point_coefficients(const double* basis, double* k);

}  // namespace solvix
