// What the self-calibrations share: a camera split into intrinsics, pose and
// scale, the cameras of a reconstruction gathered in frame order, and points
// moved by a 4x4 transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/nview_reconstruction.h"

namespace solvix {

// Writes K (its six upper entries K00, K01, K02, K11, K12, K22, with a
// positive diagonal and K22 = 1), R (a rotation, det +1, row-major), t and
// the signed scale lambda with [M | v] = lambda K [R | t]. RQ by three
// Givens rotations on the right of M, then the diagonal's signs moved into
// R and lambda; no correction when F00 is exactly 0.
void rq_decompose_camera(const double* M, const double* v, double* K, double* R, double* t,
                         double& lambda);

// A 4x4 transform [[N, c], [w^T, d]] taking a point X to (N X + c) / (w.X + d).
struct point_transform {
  std::array<double, 9> N{};  // row-major
  std::array<double, 3> c{};
  std::array<double, 3> w{};
  double d = 0.0;

  std::array<double, 3> apply(const std::array<double, 3>& X) const;
};

// Replaces every point in place, first to last.
void transform_points(const point_transform& transform, std::array<double, 3>* first,
                      std::array<double, 3>* last);

// Every camera's block and vector, in frame order.
void gather_camera_blocks(const nview_reconstruction& reconstruction,
                          std::array<double, 9>* blocks, std::array<double, 3>* vectors);

// Position in frame order of the camera at `frame` (the number of cameras
// at smaller frames).
std::size_t camera_position(const nview_reconstruction& reconstruction, std::uint64_t frame);

// The input of a self-calibration: every camera's block and vector in frame
// order, pointers to them, and the positions of the two reference cameras.
struct gathered_cameras {
  std::vector<std::array<double, 9>> blocks;
  std::vector<std::array<double, 3>> vectors;
  std::vector<const std::array<double, 9>*> block_pointers;
  std::vector<const std::array<double, 3>*> vector_pointers;
  std::uint64_t r0 = 0, r1 = 0;

  // Empty unless the reconstruction holds both reference cameras at two
  // different frames.
  explicit gathered_cameras(const nview_reconstruction& reconstruction);

  std::uint64_t size() const { return blocks.size(); }
};

// Point transform entries all finite.
bool is_finite(const point_transform& transform);

}  // namespace solvix
