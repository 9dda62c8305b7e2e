// Eigenvalues of a real 10 x 10 matrix, on the stack and without allocation:
// the five-point solve's action matrix goes through this once per sample.
//
// The matrix is balanced by powers of two (Parlett and Reinsch), reduced to
// upper Hessenberg form by Householder reflections and iterated by Francis
// double-shift QR with the small-matrix rules of LAPACK's DLAHQR: deflation by
// the Ahues-Tisseur test, two-small-subdiagonals start, exceptional shifts
// after 10 and 20 iterations without deflation, and 2 x 2 blocks standardised
// as DLANV2 does. Eigenvalue i is thus the i-th diagonal entry (or 2 x 2
// block) of the real Schur form, the order DGEEV returns them in, and a real
// eigenvalue has an imaginary part of exactly 0; conjugate pairs come
// together, positive imaginary part first.
#pragma once

namespace solvix::math {

inline constexpr int real_eigen_order = 10;

// a: 10 x 10, column-major with leading dimension 10; overwritten. Writes the
// real and imaginary parts of the ten eigenvalues. Returns false when the QR
// iteration does not converge within 300 iterations (or on a non-finite
// entry); real and imaginary are then not meaningful.
bool real_eigenvalues_10(double* a, double* real, double* imaginary);

}  // namespace solvix::math
