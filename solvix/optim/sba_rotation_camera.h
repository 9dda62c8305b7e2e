// Cameras and rays of the rotation-only adjuster: every camera shares one
// centre, so a camera is its intrinsics (as its camera model id frees them)
// and, when free, its rotation, stepped on the left by a Rodrigues vector;
// every point is a ray, a direction point of sparse_bundle_adjuster5 seen by
// the rotation alone, and there are no 3D points.
//
// The two ray parameterisations, written down here and nowhere else:
//   - the rotation solve keeps a ray as (elevation e, azimuth a), direction
//     d = (cos e cos a, cos e sin a, sin e), and so do its problem records
//     (rotation_pair_problem, sba_2d_problem group 1) and the results read
//     back with stored_point;
//   - the adjuster's direction points are (alpha, beta) with d = (cos alpha
//     cos beta, sin alpha cos beta, sin beta), so alpha = a and beta = e.
// sba_rotation_model::pack_direction and unpack_direction translate between
// the two; update_direction steps alpha and beta as update_angle_pair steps
// (e, a).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/camera_model.h"
#include "solvix/optim/pose_camera_projection.h"

namespace solvix::optim {

struct rotation_camera_block {
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = camera_model_fixed;
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // scene to camera, row-major
  std::size_t rotation_free = 0;                              // 0 held fixed, 1 unknown

  rotation_camera_block() = default;
  rotation_camera_block(const camera_intrinsics& intrinsics, std::uint32_t camera_model,
                        const double* rotation, std::size_t rotation_free);
};

// Pixel residual (u - x, v - y) of the ray (e, a) seen by a camera.
void rotation_observation_residual(const double* rotation, const camera_intrinsics& intrinsics,
                                   double elevation, double azimuth, double x, double y,
                                   double* residual);

// e += de; a += da, brought back once into [-pi, pi]; e is never limited.
void update_angle_pair(const double* angles, const double* step, double* out);

// The camera as the shared projection code sees it: gauge mode 3 (the
// rotation alone) when its rotation is free, 0 otherwise. Inline: every
// observation's residual and rows go through it.
inline pose_camera_view view_of(const rotation_camera_block& c) {
  static constexpr double no_translation[3] = {0.0, 0.0, 0.0};
  return {c.rotation.data(), no_translation, c.intrinsics, c.camera_model,
          c.rotation_free != 0 ? 3u : 0u, 0.0, 0.0, 0.0};
}

struct sba_rotation_model {
  using camera = rotation_camera_block;

  static constexpr std::size_t direction_unknowns = 2;
  static constexpr bool has_points = false;
  // Its callers number the rays group 1.
  static constexpr bool report_directions_first = true;

  // Own intrinsics, then the rotation's Rodrigues vector when free.
  static std::size_t block_size(const camera& c);
  static void pack_camera(const camera& c, double* out);
  // Own intrinsics from the block, shared ones from `shared`, fixed ones as
  // the camera holds them; then the rotation when free.
  static void unpack_camera(camera& c, const camera_intrinsics& shared, const double* block);
  // x (+) dx of a camera block: intrinsics added, the rotation composed as
  // rodrigues(dx) rodrigues(x).
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);

  // (e, a) to (alpha, beta) and back.
  static void pack_direction(const double* elevation_azimuth, double* alpha_beta);
  static void unpack_direction(const double* alpha_beta, double* elevation_azimuth);
  static void update_direction(const double* alpha_beta, const double* step, double* out);

  static void direction_residual(const camera& c, const double* alpha_beta,
                                 const double* observed, double weight, double* r);
  static void direction_jacobian(const camera& c, std::uint32_t shared_model,
                                 const double* alpha_beta, const double* observed, double weight,
                                 double* shared_rows, std::size_t shared, double* camera_rows,
                                 double* point_rows);

  // The same from a ray made once per point.
  using ray = direction_ray;
  static ray ray_of(const double* alpha_beta) { return make_direction_ray(alpha_beta); }
  static void ray_residual(const camera& c, const ray& d, const double* observed, double weight,
                           double* r);
  static void ray_jacobian(const camera& c, std::uint32_t shared_model, const ray& d,
                           const double* observed, double weight, double* shared_rows,
                           std::size_t shared, double* camera_rows, double* point_rows);
};

}  // namespace solvix::optim
