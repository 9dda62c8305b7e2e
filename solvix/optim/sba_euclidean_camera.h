// Camera of the euclidean n-view adjuster: a rotation kept both as a matrix
// and as a Rodrigues vector, a translation (a unit direction in gauge mode
// 1), pinhole intrinsics and which of them are unknowns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/pose_camera_model.h"

namespace solvix::optim {

struct sba_euclidean_camera {
  std::array<double, 3> rodrigues{};  // of R
  std::array<double, 2> direction{};  // elevation, azimuth of t (gauge mode 1)
  std::array<double, 9> R{};          // world to camera, row-major
  std::array<double, 3> t{};          // a unit vector in gauge mode 1
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = camera_model_fixed;
  // 0 pose fixed, 1 rotation and direction of t free, 2 rotation and t free.
  std::uint64_t gauge_mode = 2;

  sba_euclidean_camera() = default;
  // Throws std::runtime_error("rodrigues_inv(): Input is NOT a rotation
  // matrix") for an R that is no rotation. In mode 1 t must not be zero.
  sba_euclidean_camera(const double* R, const double* t, const camera_intrinsics& intrinsics,
                       std::uint32_t camera_model, std::uint64_t gauge_mode);
};

// The camera as the shared projection code sees it.
pose_camera_view view_of(const sba_euclidean_camera& c);

// The euclidean camera model as the adjuster core uses it.
struct sba_euclidean_model : pose_camera_model<sba_euclidean_camera> {
  static void pack_camera(const camera& c, double* out);
  // Own intrinsics from the block, shared ones from `shared`, then the pose.
  static void unpack_camera(camera& c, const camera_intrinsics& shared, const double* block);
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);
};

}  // namespace solvix::optim
