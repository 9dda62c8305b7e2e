// Projection of a calibrated pose camera (R, t and pinhole intrinsics) and
// its derivatives, shared by the euclidean, the two-view calibrated and the
// rotation-only camera models.
//
// Camera block: the own intrinsics of the camera model id, then for gauge
// mode 1 a rotation step and the elevation and azimuth of t (t = norm (cos e
// cos a, cos e sin a, sin e)), for mode 2 a rotation step and t, for mode 3
// (the rotation-only camera, whose t stays) a rotation step alone; mode 0
// has no pose unknowns. Rotation columns differentiate rodrigues(step) R at
// a zero step.
//
// A direction point (alpha, beta) is the unit ray d = (cos alpha cos beta,
// sin alpha cos beta, sin beta), seen at X_c = R d: the translation does not
// move it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"

namespace solvix::optim {

struct pose_camera_view {
  const double* R;  // 9, row-major, world to camera
  const double* t;  // 3
  camera_intrinsics intrinsics;
  std::uint32_t camera_model;
  std::uint64_t gauge_mode;
  double elevation;  // mode 1
  double azimuth;    // mode 1
  double norm;       // mode 1: the length of t
};

// Pose unknowns of a gauge mode: 0, 5, 6 or 3.
std::size_t pose_unknown_count(std::uint64_t gauge_mode);

// w (pixel - observed), x then y.
void pose_residual(const pose_camera_view& camera, const double* X, const double* observed,
                   double weight, double* r);

// A direction point's unit ray and its derivatives by (alpha, beta) (row i
// of dd is d_i's), made once per point and shared by all its observations.
struct direction_ray {
  double d[3];
  double dd[6];
};
direction_ray make_direction_ray(const double* angles);

void pose_direction_residual(const pose_camera_view& camera, const double* angles,
                             const double* observed, double weight, double* r);
void pose_ray_residual(const pose_camera_view& camera, const direction_ray& ray,
                       const double* observed, double weight, double* r);

// The weighted rows of one observation: 2 x shared (row stride shared),
// 2 x the camera block (row stride camera_block) and, when point_rows is
// not null, 2 x 3.
void pose_observation_jacobian(const pose_camera_view& camera, std::uint32_t shared_model,
                               const double* X, double weight, double* shared_rows,
                               std::size_t shared, double* camera_rows,
                               std::size_t camera_block, double* point_rows);
// The same for a direction point: its point rows are 2 x 2 and its
// translation columns zero.
void pose_direction_jacobian(const pose_camera_view& camera, std::uint32_t shared_model,
                             const double* angles, double weight, double* shared_rows,
                             std::size_t shared, double* camera_rows, std::size_t camera_block,
                             double* point_rows);
void pose_ray_jacobian(const pose_camera_view& camera, std::uint32_t shared_model,
                       const direction_ray& ray, double weight, double* shared_rows,
                       std::size_t shared, double* camera_rows, std::size_t camera_block,
                       double* point_rows);

// Elevation and azimuth of a non-zero t; along +-z the fixed decimal
// +-1.5707963267949 and 0.
void translation_direction(const double* t, double& elevation, double& azimuth);

// Camera-block step shared by both models: own intrinsics plus their step,
// then (mode != 0) the rotation composed by `compose` and the translation
// part added.
using rotation_vector_of = void (*)(const double* R, double* r);
void update_pose_block(std::uint32_t camera_model, std::uint64_t gauge_mode, const double* x,
                       const double* dx, double* out, rotation_vector_of to_vector);

}  // namespace solvix::optim
