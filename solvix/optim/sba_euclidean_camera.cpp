/*
 * Converts a euclidean camera to and from its block of unknowns. A block holds the camera's own
 * free intrinsics, then three rotation values, then two direction angles in gauge mode 1 or three
 * translation values in mode 2; in mode 0 it ends after the intrinsics. Packing and unpacking must
 * agree on this order, and unpacking also rebuilds the matrix and translation that the projection
 * reads through the view.
 */
#include "solvix/optim/sba_euclidean_camera.h"

#include <cmath>

#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/pose_camera_projection.h"

namespace solvix::optim {

pose_camera_view view_of(const sba_euclidean_camera& c) {
  // The view takes pointers into c, so c must outlive it.
  return {c.R.data(),   c.t.data(),   c.intrinsics,     c.camera_model,
          c.gauge_mode, c.direction[0], c.direction[1], 1.0};
}

sba_euclidean_camera::sba_euclidean_camera(const double* R_in, const double* t_in,
                                           const camera_intrinsics& k, std::uint32_t id,
                                           std::uint64_t mode)
    : intrinsics(k), camera_model(id), gauge_mode(mode) {
  for (int i = 0; i < 9; ++i) R[i] = R_in[i];
  for (int i = 0; i < 3; ++i) t[i] = t_in[i];
  rodrigues_inv(R.data(), rodrigues.data());
  // Mode 1 drops the length of t: (0, 3, 4) becomes (0, 0.6, 0.8).
  if (mode == 1) {
    const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (double& v : t) v /= n;
    translation_direction(t.data(), direction[0], direction[1]);
  }
}

void sba_euclidean_model::pack_camera(const camera& c, double* out) {
  out = pack_own_intrinsics(c.intrinsics, c.camera_model, out);
  if (c.gauge_mode == 0) return;
  for (double v : c.rodrigues) *out++ = v;
  if (c.gauge_mode == 1) {
    *out++ = c.direction[0];
    *out++ = c.direction[1];
  } else {
    for (double v : c.t) *out++ = v;
  }
}

void sba_euclidean_model::unpack_camera(camera& c, const camera_intrinsics& shared,
                                        const double* block) {
  // The returned pointer is past the own intrinsics, so block[0] is now the first rotation value.
  block = unpack_intrinsics_or_fixed(shared, block, c.camera_model, c.intrinsics);
  if (c.gauge_mode == 0) return;
  for (int i = 0; i < 3; ++i) c.rodrigues[i] = block[i];
  solvix::rodrigues(c.rodrigues.data(), c.R.data());
  if (c.gauge_mode == 2) {
    for (int i = 0; i < 3; ++i) c.t[i] = block[3 + i];
  } else {
    const double e = block[3], a = block[4];
    c.direction = {e, a};
    // Unit length for every e and a; both 0 give (1, 0, 0).
    c.t = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
  }
}

void sba_euclidean_model::update_camera(const camera& c, const double* x, const double* dx,
                                        double* out) {
  update_pose_block(c.camera_model, c.gauge_mode, x, dx, out, &rodrigues_inv);
}

}  // namespace solvix::optim
