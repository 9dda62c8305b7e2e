// The roots (x, y, z) of the five-point solve from its 10 x 10 action matrix M,
// the multiplication by x on b = (x², xy, y², xz, yz, z², x, y, z, 1).
//
// Every real eigenvalue of M is the x of a root, and its eigenvector is b at
// that root. The eigenvalues come from real_eigenvalues_10; for each real one
// the eigenvector scaled to b10 = 1 is known in its entries x², xy, xz and x
// once y and z are, so rows 7 to 10 of M b = x b hold by construction and rows
// 1 to 6 give y, z, y², yz and z² as a 6 x 5 least-squares problem. This is
// the eigenvector DGEEV would return, up to scale, read the way the solve
// reads it (entries 7, 8, 9 over entry 10).
#pragma once

#include <cstddef>

namespace solvix {

// m: the action matrix, column-major, leading dimension 10; not changed.
// Writes (x, y, z, 1) per root, four doubles each, in the order of the real
// eigenvalues (the order DGEEV returns them in); eigenvalues with a non-zero
// imaginary part give none, and a root that does not come out finite is
// dropped. Returns the number of roots (0 to 10), or -1 when the eigenvalue
// iteration does not converge.
int action_matrix_roots(const double* m, double* roots);

}  // namespace solvix
