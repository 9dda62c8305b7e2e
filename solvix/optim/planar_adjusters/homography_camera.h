// The homography camera model of sparse_bundle_adjuster5: every camera is a
// 3x3 homography H from the ground plane to its normalised image, every
// point a plane point (X, Y) in the direction points' place. A free camera
// has its nine entries as unknowns, taken as they are: the scale of each
// free H is left free (no residual depends on it) and the fixed camera sets
// the gauge. There is no shared block and there are no 3D points.
//
// An observation of (X, Y) with d = h31 X + h32 Y + h33 is seen at
//   (f (h11 X + h12 Y + h13) / d + cx, f a (h21 X + h22 Y + h23) / d + cy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"

namespace solvix::optim {

struct homography_camera {
  double focal = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double aspect = 1.0;
  std::array<double, 9> H{};  // row-major
  std::uint64_t free = 1;     // 0: held (the reference camera)
};

struct homography_model {
  using camera = homography_camera;

  static constexpr bool has_points = false;
  static constexpr bool report_directions_first = true;
  static constexpr bool scale_free_cameras = true;
  static constexpr bool needs_camera_unknowns = true;
  static constexpr std::size_t direction_unknowns = 2;

  static std::size_t block_size(const camera& c) { return c.free ? 9 : 0; }
  static void pack_camera(const camera& c, double* out);
  static void unpack_camera(camera& c, const camera_intrinsics& shared, const double* block);
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);

  static void direction_residual(const camera& c, const double* point, const double* observed,
                                 double weight, double* r);
  // Rows u then v: camera_rows 2 x 9 (free cameras only), point_rows 2 x 2
  // (when not null).
  static void direction_jacobian(const camera& c, std::uint32_t shared_model,
                                 const double* point, const double* observed, double weight,
                                 double* shared_rows, std::size_t shared, double* camera_rows,
                                 double* point_rows);
};

}  // namespace solvix::optim
