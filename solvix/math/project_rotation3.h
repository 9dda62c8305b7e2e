// The rotation nearest to a 3x3 matrix in the Frobenius norm.
#pragma once

#include <cstdint>

namespace solvix {

// With lwork = -1: a workspace query only; returns the optimal workspace
// length. Otherwise writes to r (which may be m) the rotation
// R = L diag(1, 1, s) N^T from m = L S N^T, s = det(L) det(N), so R always
// has determinant +1; for m = sum_k w_k u_k^T it maximises sum_k w_k^T R u_k.
// The nine values may be read by rows or by columns alike: the nearest
// rotation of the transpose is the transposed nearest rotation. Throws
// solvix::math::lapack_error when the decomposition fails.
std::uint64_t project_rotation3(const double* m, double* r, std::int64_t lwork, double* work);

}  // namespace solvix
