// Cameras and points of the two-view calibrated adjuster. Unlike the
// euclidean camera this record keeps the translation's own length and uses
// it in every conversion of the direction angles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/pose_camera_model.h"

namespace solvix::optim {

struct sba_calibrated_camera {
  std::array<double, 9> rotation{};  // world to camera, row-major
  std::array<double, 3> translation{};
  double elevation = 0.0;  // gauge mode 1
  double azimuth = 0.0;    // gauge mode 1
  double translation_norm = 0.0;  // gauge mode 1; never changed by an adjustment
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = camera_model_fixed;
  std::uint64_t gauge_mode = 0;  // 0 fixed, 1 rotation and direction of t, 2 rotation and t

  sba_calibrated_camera() = default;
  // Fills the direction fields in mode 1; t must then not be zero.
  sba_calibrated_camera(const double* R, const double* t, const camera_intrinsics& intrinsics,
                        std::uint32_t camera_model, std::uint64_t gauge_mode);
};

// The points of a two-view adjustment: N points, then their pixels in view 0,
// then in view 1 (7N doubles).
struct twoview_sba_points {
  std::uint64_t view0 = 0;
  std::uint64_t view1 = 1;
  std::uint64_t count = 0;
  std::vector<double> data;

  // Pixel (x, y) of point i in camera index `camera` (view 0's block for 0,
  // view 1's otherwise); the weight is always 1.
  const double* find_observation(std::size_t point, std::size_t camera) const;
};

// The camera as the shared projection code sees it.
pose_camera_view view_of(const sba_calibrated_camera& c);

struct sba_calibrated_model : pose_camera_model<sba_calibrated_camera> {
  static void pack_camera(const camera& c, double* out);
  // Own intrinsics from the block, shared ones from `shared`, then the pose.
  static void unpack_camera(camera& c, const camera_intrinsics& shared, const double* block);
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);
};

}  // namespace solvix::optim
