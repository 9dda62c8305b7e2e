/*
 * Wraps the nearest-rotation routine in a LAPACK-style call, where a length of -1 asks for the
 * workspace size, and turns its failure codes into exceptions.
 */
#include "solvix/math/project_rotation3.h"

#include "solvix/math/lapack_error.h"
#include "solvix/math/nearest_rotation.h"

namespace solvix {

std::uint64_t project_rotation3(const double* m, double* r, std::int64_t lwork, double* work) {
  if (lwork == -1) {
    const double optimal = nearest_rotation_detail::nearest_rotation_workspace("O");
    // Checked before the cast, because a negative double has no unsigned counterpart.
    if (optimal < 0) throw math::lapack_error("gesvd: project_rotation3()");
    return static_cast<std::uint64_t>(optimal);
  }
  if (nearest_rotation_detail::nearest_rotation(m, r, "O", work, static_cast<int>(lwork)) != 0)
    throw math::lapack_error("project_rotation3()");
  return 0;
}

}  // namespace solvix
