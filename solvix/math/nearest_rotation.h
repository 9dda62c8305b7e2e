// The SVD step shared by the rotation fits: R = L diag(1, 1, s) N^T from
// M = L S N^T with s = det(L) det(N), the proper rotation nearest to M.
#pragma once

namespace solvix::nearest_rotation_detail {

// jobu is the left-vector mode handed to dgesvd ('A' or 'O'; jobvt is 'A').
// The nine values are taken column-major and r (which may be m) is written
// the same way; as the nearest rotation of M^T is the transposed nearest
// rotation of M, row-major callers get their row-major result. Returns the
// LAPACK info; r is written only when it is 0.
int nearest_rotation(const double* m, double* r, const char* jobu, double* work, int lwork);

// Optimal workspace length of that call for jobu, or -1 when the query fails.
double nearest_rotation_workspace(const char* jobu);

}  // namespace solvix::nearest_rotation_detail
