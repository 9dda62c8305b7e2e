// Checks and transforms of reconstruction states for the solve tests.
#pragma once

#include <string>

#include <Eigen/Core>

#include "solvix/math/nview_reconstruction.h"

namespace vistrel::support {

// The same scene in another projective frame: every camera [A | a] becomes
// [A | a] H, every point X becomes H^-1 (X, 1), dehomogenised.
void projective_warp(solvix::nview_reconstruction& reconstruction, const Eigen::Matrix4d& H);

// What breaks the state's invariants (parallel vectors of equal length,
// ascending track vectors and logs, no track both a point and in the log of
// the same dimension), or an empty text when they hold.
std::string invariant_violation(const solvix::nview_reconstruction& reconstruction);

// Every field of both states equal to the last bit (NaN equal to the same NaN).
bool bit_identical(const solvix::nview_reconstruction& a, const solvix::nview_reconstruction& b);

}  // namespace vistrel::support
