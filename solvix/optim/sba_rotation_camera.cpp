/*
 * Supplies the camera operations of the rotation-only adjuster: how a camera becomes a block of
 * unknowns and back, how a step is applied, and how residuals and derivatives are obtained.
 * pack_camera and unpack_camera must walk the block in the same order, and block_size must agree
 * with both. Projection itself is delegated: view_of wraps the camera and the shared pose
 * functions do the work. The class holds no state, so everything passes through the arguments.
 */
#include "solvix/optim/sba_rotation_camera.h"

#include <algorithm>
#include <numbers>

#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"

namespace solvix::optim {

rotation_camera_block::rotation_camera_block(const camera_intrinsics& k, std::uint32_t id,
                                             const double* R, std::size_t free)
    : intrinsics(k), camera_model(id), rotation_free(free) {
  // Nine doubles are read from R and copied, so the caller's matrix need not outlive the block.
  std::copy(R, R + 9, rotation.begin());
}

void rotation_observation_residual(const double* R, const camera_intrinsics& k, double e,
                                   double a, double x, double y, double* residual) {
  // Rotation held fixed gives gauge mode 0, and the weight 1.0 below leaves the residual in plain
  // pixels.
  const rotation_camera_block c(k, camera_model_fixed, R, 0);
  const double alpha_beta[2] = {a, e};
  const double observed[2] = {x, y};
  pose_direction_residual(view_of(c), alpha_beta, observed, 1.0, residual);
}

void update_angle_pair(const double* angles, const double* step, double* out) {
  constexpr double pi = std::numbers::pi;
  out[0] = angles[0] + step[0];
  double a = angles[1] + step[1];
  // One turn is enough for a moderate step: 3.0 + 0.5 = 3.5 exceeds pi and becomes about -2.783.
  if (a > pi) {
    a -= 2.0 * pi;
  } else if (a < -pi) {
    a += 2.0 * pi;
  }
  out[1] = a;
}

std::size_t sba_rotation_model::block_size(const camera& c) {
  return camera_model_unknown_count(c.camera_model) + (c.rotation_free != 0 ? 3 : 0);
}

void sba_rotation_model::pack_camera(const camera& c, double* out) {
  // The returned pointer is where the own intrinsics end, so the three rotation values follow
  // without a gap.
  out = pack_own_intrinsics(c.intrinsics, c.camera_model, out);
  if (c.rotation_free != 0) inverse_rodrigues(c.rotation.data(), out);
}

void sba_rotation_model::unpack_camera(camera& c, const camera_intrinsics& shared,
                                       const double* block) {
  block = unpack_intrinsics_or_fixed(shared, block, c.camera_model, c.intrinsics);
  // A held rotation has no entries in the block; the camera's matrix stays as it was.
  if (c.rotation_free != 0) rodrigues(block, c.rotation.data());
}

void sba_rotation_model::update_camera(const camera& c, const double* x, const double* dx,
                                       double* out) {
  // The current estimate is x, not the matrix stored in c; c only tells the layout.
  update_pose_block(c.camera_model, view_of(c).gauge_mode, x, dx, out, &inverse_rodrigues);
}

void sba_rotation_model::pack_direction(const double* elevation_azimuth, double* alpha_beta) {
  alpha_beta[0] = elevation_azimuth[1];
  alpha_beta[1] = elevation_azimuth[0];
}

void sba_rotation_model::unpack_direction(const double* alpha_beta, double* elevation_azimuth) {
  elevation_azimuth[0] = alpha_beta[1];
  elevation_azimuth[1] = alpha_beta[0];
}

// Goes through (e, a) so that the wrap falls on the azimuth, which is alpha. The result is built
// in locals, so out may be the same array as alpha_beta.
void sba_rotation_model::update_direction(const double* alpha_beta, const double* step,
                                          double* out) {
  double angles[2], delta[2], moved[2];
  unpack_direction(alpha_beta, angles);
  unpack_direction(step, delta);
  update_angle_pair(angles, delta, moved);
  pack_direction(moved, out);
}

void sba_rotation_model::direction_residual(const camera& c, const double* alpha_beta,
                                            const double* observed, double weight, double* r) {
  pose_direction_residual(view_of(c), alpha_beta, observed, weight, r);
}

void sba_rotation_model::direction_jacobian(const camera& c, std::uint32_t shared_model,
                                            const double* alpha_beta, const double* /*observed*/,
                                            double weight, double* shared_rows,
                                            std::size_t shared, double* camera_rows,
                                            double* point_rows) {
  // The observation is a constant subtracted from the projection, so the derivatives do not depend
  // on it.
  pose_direction_jacobian(view_of(c), shared_model, alpha_beta, weight, shared_rows, shared,
                          camera_rows, block_size(c), point_rows);
}

void sba_rotation_model::ray_residual(const camera& c, const ray& d, const double* observed,
                                      double weight, double* r) {
  pose_ray_residual(view_of(c), d, observed, weight, r);
}

void sba_rotation_model::ray_jacobian(const camera& c, std::uint32_t shared_model, const ray& d,
                                      const double* /*observed*/, double weight,
                                      double* shared_rows, std::size_t shared,
                                      double* camera_rows, double* point_rows) {
  pose_ray_jacobian(view_of(c), shared_model, d, weight, shared_rows, shared, camera_rows,
                    block_size(c), point_rows);
}

}  // namespace solvix::optim
