// The two linear-algebra kernels of the dense Levenberg-Marquardt engine,
// after MINPACK's qrfac and lmpar (with qrsolv), on row-major storage with
// row stride n and plain (unscaled) Euclidean norms.
#pragma once

#include <cstddef>

namespace solvix::optim {

// Householder QR with column pivoting of the m x n matrix a, in place: R
// above the diagonal, the Householder vectors on and below it. ipvt[j] is
// the original index of the column now in place j; rdiag receives R's
// diagonal, acnorm the column norms of the unfactored matrix; w (n) is work
// space.
void qrfac(std::size_t m, std::size_t n, double* a, std::size_t* ipvt, double* rdiag,
           double* acnorm, double* w);

// LM parameter for the trust radius delta, given the factored matrix r (its
// upper triangle R is read, its strict lower triangle overwritten), the
// permutation, the scaling diag and the first n entries qtb of Q^T f. par
// is read as the starting guess and left at the value used for the returned
// step x. sdiag receives the diagonal of the damped system's triangular
// factor; w1 and w2 (n each) are work space.
void lmpar(std::size_t n, double* r, const std::size_t* ipvt, const double* diag,
           const double* qtb, double delta, double& par, double* x, double* sdiag, double* w1,
           double* w2);

}  // namespace solvix::optim
