// The planar euclidean camera model of sparse_bundle_adjuster5. The ground
// is the plane n.P = 1 in the frame of the reference camera, n the unit
// normal of elevation theta and azimuth phi, n = (cos theta cos phi,
// cos theta sin phi, sin theta), so the plane lies at distance 1 from that
// camera's centre. A plane point (X, Y), in the direction points' place, is
// the ray (X, Y, 1) of the reference camera; a camera (R, t) sees it
// through H = R + t n^T.
//
// Shared block: the shared focal for camera model id 9, then theta and phi
// (3 or 2 unknowns). Camera block: its own focal for id 7, then, when its
// pose is free, its Rodrigues vector (stepped on the left, R <- R(step) R)
// and t (so 7, 6, 1 or 0 unknowns). Id 39 refines no intrinsics. No 3D
// points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/camera_model.h"

namespace solvix::optim {

// The shared block's values: the normal's angles, the intrinsics every
// camera shares and the camera model id (39, 9 or 7).
struct planar_shared {
  double theta = 0.0;
  double phi = 0.0;
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = camera_model_fixed;
};

struct sba_planar_camera {
  double theta = 0.0, phi = 0.0;
  std::array<double, 3> n{};
  std::array<double, 6> dn{};  // dn/d(theta, phi), row by row
  std::array<double, 9> R{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> t{};
  std::array<double, 9> H{};  // R + t n^T
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = camera_model_fixed;
  std::uint64_t pose_free = 1;  // 0: R and t held (the reference camera)
};

// The unit normal of (theta, phi).
std::array<double, 3> normal_of_angles(double theta, double phi);

struct planar_camera_model {
  using camera = sba_planar_camera;
  using shared_state = planar_shared;

  static constexpr bool has_points = false;
  static constexpr bool report_directions_first = true;
  static constexpr std::size_t direction_unknowns = 2;

  static std::size_t shared_size(const shared_state& s) { return s.camera_model == camera_model_shared_focal ? 3 : 2; }
  static void pack_shared(const shared_state& s, double* out);
  static void unpack_shared(shared_state& s, const double* in);

  static std::size_t block_size(const camera& c) {
    return (c.pose_free ? 6 : 0) + (c.camera_model == camera_model_own_focal ? 1 : 0);
  }
  // Throws std::runtime_error from inverse_rodrigues when R is no rotation.
  static void pack_camera(const camera& c, double* out);
  // The angles, the normal and its derivative, the intrinsics, the pose
  // (when free) and H.
  static void unpack_camera(camera& c, const shared_state& shared, const double* block);
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);

  static void direction_residual(const camera& c, const double* point, const double* observed,
                                 double weight, double* r);
  // Rows u then v over the shared block, the camera's block and (when not
  // null) the point's two unknowns.
  static void direction_jacobian(const camera& c, const shared_state& shared,
                                 const double* point, const double* observed, double weight,
                                 double* shared_rows, std::size_t shared_count,
                                 double* camera_rows, double* point_rows);
};

}  // namespace solvix::optim
