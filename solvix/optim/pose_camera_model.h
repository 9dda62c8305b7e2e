// What the euclidean and the two-view calibrated camera models share: both
// project through a pose_camera_view of their camera, so the residuals and
// jacobians are the same code; they differ only in how the pose is stored
// and stepped. A model derives from this with its camera type, for which a
// `view_of(const Camera&)` is declared next to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_model.h"
#include "solvix/optim/pose_camera_projection.h"

namespace solvix::optim {

template <class Camera>
struct pose_camera_model {
  using camera = Camera;

  static std::size_t block_size(const camera& c) {
    return camera_model_unknown_count(c.camera_model) + pose_unknown_count(c.gauge_mode);
  }

  static void residual(const camera& c, const double* X, const double* observed, double weight,
                       double* r) {
    pose_residual(view_of(c), X, observed, weight, r);
  }

  static void observation_jacobian(const camera& c, std::uint32_t shared_model, const double* X,
                                   const double* /*observed*/, double weight,
                                   double* shared_rows, std::size_t shared, double* camera_rows,
                                   double* point_rows) {
    pose_observation_jacobian(view_of(c), shared_model, X, weight, shared_rows, shared,
                              camera_rows, block_size(c), point_rows);
  }

  // Direction points: angles (alpha, beta) of the ray (cos alpha cos beta,
  // sin alpha cos beta, sin beta), seen through the rotation only; their
  // point rows are 2 x 2.
  static constexpr std::size_t direction_unknowns = 2;

  static void direction_residual(const camera& c, const double* angles, const double* observed,
                                 double weight, double* r) {
    pose_direction_residual(view_of(c), angles, observed, weight, r);
  }

  static void direction_jacobian(const camera& c, std::uint32_t shared_model,
                                 const double* angles, const double* /*observed*/, double weight,
                                 double* shared_rows, std::size_t shared, double* camera_rows,
                                 double* point_rows) {
    pose_direction_jacobian(view_of(c), shared_model, angles, weight, shared_rows, shared,
                            camera_rows, block_size(c), point_rows);
  }

  // The same from a ray made once per point.
  using ray = direction_ray;
  static ray ray_of(const double* angles) { return make_direction_ray(angles); }
  static void ray_residual(const camera& c, const ray& d, const double* observed, double weight,
                           double* r) {
    pose_ray_residual(view_of(c), d, observed, weight, r);
  }
  static void ray_jacobian(const camera& c, std::uint32_t shared_model, const ray& d,
                           const double* /*observed*/, double weight, double* shared_rows,
                           std::size_t shared, double* camera_rows, double* point_rows) {
    pose_ray_jacobian(view_of(c), shared_model, d, weight, shared_rows, shared, camera_rows,
                      block_size(c), point_rows);
  }
};

}  // namespace solvix::optim
