// Elimination of the cubic monomials from the five-point coefficient matrix.
#pragma once

namespace solvix {

// k: the 10 x 20 coefficient matrix [C | D] (column-major, leading dimension
// 10), C over the ten cubic monomials. Overwrites D with G = C⁻¹ D by LU with
// partial pivoting (the first largest entry of a column is its pivot), the
// factorisation and the two triangular solves DGESV makes; C is left
// overwritten by its factors. The same arithmetic without the call
// overheads, which outweigh it at this size. Returns false, with k partly
// overwritten, when C is exactly singular (a zero pivot: DGESV's INFO > 0).
bool e_matrix_5point_eliminate_cubics(double* k);

}  // namespace solvix
