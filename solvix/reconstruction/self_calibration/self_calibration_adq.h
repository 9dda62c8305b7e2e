// Upgrade of a projective reconstruction to a metric one by the absolute
// dual quadric: weighted linear equations ask every camera for square
// pixels, no skew, its principal point at the origin and a focal near its
// current one; the quadric's factor is the rectifying homography. Every
// camera gets its own focal factor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/reconstruction/self_calibration/camera_decomposition.h"

namespace solvix {

struct adq_state {
  std::uint64_t camera_count = 0;
  // The equation matrix (10 x 6n, column-major, one equation a column), the
  // left singular vectors (10 x 10), the LAPACK work area, then one camera
  // record of 19 doubles per camera: on entry to a pass its block and
  // vector; after the decomposition R (9), t (3), K00 K01 K02 K11 K12 K22 and
  // lambda.
  std::vector<double> workspace;
  std::int32_t work_size = 0;
  std::array<double, 10> singular_values{};
  std::array<double, 4> eigenvalues{};
  std::array<double, 16> eigenvectors{};  // column-major, ascending eigenvalues
  std::array<double, 16> homography{};    // H, row-major
  point_transform transform;              // H^-1, aligned and scaled
  bool failed = false;

  double* camera_record(std::uint64_t i) { return workspace.data() + 60 * camera_count + 100 + work_size + 19 * i; }
  const double* camera_record(std::uint64_t i) const {
    return workspace.data() + 60 * camera_count + 100 + work_size + 19 * i;
  }
};

// For ascending eigenvalues of the quadric: the null direction (0 when the
// other three are positive, 3 when negative, each strictly larger in
// magnitude) with the used ones in decreasing magnitude, or -1 for any
// other pattern (a rank below 3, no definite sign, a tie with the smallest).
int quadric_directions(const std::array<double, 4>& eigenvalues, int* used);

// Fills `state` from n cameras (pointers to blocks and vectors in frame
// order; r0 and r1 the positions of the reference cameras) with
// `iterations` estimation passes; sets failed, the camera records and the
// point transform.
void self_calibration_adq_core(adq_state& state, std::uint64_t n,
                               const std::array<double, 9>* const* blocks,
                               const std::array<double, 3>* const* vectors, std::uint64_t r0,
                               std::uint64_t r1, std::uint64_t iterations);

// 0 with the reconstruction upgraded (mode 0, each focal multiplied by its
// camera's factor, rotations and translations metric, points moved), or -1
// with it untouched.
int self_calibration_adq(nview_reconstruction& reconstruction, std::uint64_t iterations);

}  // namespace solvix
