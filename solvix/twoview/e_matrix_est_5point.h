// Five-point minimal solver of calibrated relative pose.
//
// Stewenius, Engels and Nister's action-matrix form of Nister's five-point
// method: the four-dimensional null space of the five epipolar constraints,
// ten cubic constraints in three unknowns, elimination of the cubic monomials
// and the eigenvectors of a 10 x 10 action matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace solvix {

struct e_matrix_est_5point {
  static constexpr std::size_t buffer_size = 281;
  static constexpr std::size_t candidates_offset = 81;  // candidate k at 81 + 9k
  static constexpr std::size_t max_candidates = 10;

  std::uint64_t solution_count = 0;
  // Scratch of solve: the constraints and then the 9 x 9 left singular
  // vectors at 0 (later the roots, four per candidate, with the null-space
  // basis left at 45), the 10 x 20 coefficient matrix at 81 (later the
  // eigenvectors at 81 and the action matrix at 181), the candidates at 81.
  std::vector<double> buffer;
  std::vector<double> workspace;  // LAPACK work area; its length is LWORK

  // Sizes the buffer and the work area from LAPACK's workspace queries.
  // Throws std::runtime_error "e_matrix_est_5point::allocate(): LAPACK failure".
  void allocate();

  // points: the five first-view points (u, v), then the five second-view
  // points, in normalised image coordinates. Leaves every real essential
  // matrix E (q^T E p = 0, row-major, unit Frobenius norm) of the sample as a
  // candidate; eigenvectors that give no finite root are dropped, so the count
  // may be odd, and a sample that makes a matrix non-finite gives none. Call
  // allocate first. Throws std::runtime_error
  // "e_matrix_est_5point::solve(): LAPACK failure" when LAPACK reports an error,
  // the cubic block is exactly singular or the eigenvalue iteration of the
  // action matrix does not converge; allocates nothing. The action matrix
  // stays in the buffer (from 181) after a successful solve.
  void solve(const double* points);

  const double* candidate(std::size_t k) const {
    return buffer.data() + candidates_offset + 9 * k;
  }
};

}  // namespace solvix
