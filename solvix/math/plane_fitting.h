// Planes a x + b y + c z + d = 0 with unit normal (a, b, c) through 3D points.
#pragma once

#include <cstdint>
#include <random>

namespace solvix {

// Three points: the exact plane (NaN when they are collinear). Four points:
// least squares. Five or more: a least-median search over planes through
// three of the points, weights from its residual scale (1 within it, scale /
// residual beyond), then a weighted least-squares refit; the weights are left
// in `weights` (n doubles, also scratch). Fewer than three points: a NaN plane,
// weights and generator untouched. Throws solvix::math::lapack_error
// "dspev: plane_fitting_ls()" or "dspev: plane_fitting_wls()".
void plane_fitting_robust(double* a, double* b, double* c, double* d, std::uint64_t n,
                          const double* x, const double* y, const double* z,
                          std::uint64_t max_trials, double* weights, std::mt19937& rng);

// The least-median search: every three-point subset in lexicographic order
// when there are at most max_trials of them, else max_trials random ones.
// A plane scores the k-th smallest (0-based) squared residual; a strictly
// lower score replaces the best. Subsets whose three points are collinear or
// not finite are skipped. Writes the best plane and returns its score (NaN
// with a NaN plane when every subset was skipped).
double plane_fitting_lmeds(double* a, double* b, double* c, double* d, std::uint64_t n,
                           const double* x, const double* y, const double* z, std::uint64_t k,
                           std::uint64_t max_trials, double* scratch, std::mt19937& rng);

}  // namespace solvix
