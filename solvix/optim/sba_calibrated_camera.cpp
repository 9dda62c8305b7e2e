/*
 * Converts the two-view calibrated camera to and from the block of unknowns that the adjuster
 * steps. The block starts with any intrinsics the camera owns; unless the mode is 0, three
 * rotation values follow, then two angles in mode 1 or the translation in mode 2. Packing and
 * unpacking must keep to the same layout.
 */
#include "solvix/optim/sba_calibrated_camera.h"

#include <cmath>

#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/pose_camera_projection.h"

namespace solvix::optim {

pose_camera_view view_of(const sba_calibrated_camera& c) {
  return {c.rotation.data(), c.translation.data(), c.intrinsics, c.camera_model,
          c.gauge_mode,      c.elevation,          c.azimuth,    c.translation_norm};
}

sba_calibrated_camera::sba_calibrated_camera(const double* R, const double* t,
                                             const camera_intrinsics& k, std::uint32_t id,
                                             std::uint64_t mode)
    : intrinsics(k), camera_model(id), gauge_mode(mode) {
  for (int i = 0; i < 9; ++i) rotation[i] = R[i];
  for (int i = 0; i < 3; ++i) translation[i] = t[i];
  // Other modes leave these fields at 0. Changing gauge_mode to 1 later without setting them would
  // make unpack_camera rebuild a zero translation.
  if (mode == 1) {
    translation_norm = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    translation_direction(t, elevation, azimuth);
  }
}

const double* twoview_sba_points::find_observation(std::size_t point, std::size_t camera) const {
  const std::size_t n = static_cast<std::size_t>(count);
  // With 10 points, the pixels of camera 0 start at 30 and the others at 50, so point 3 in camera
  // 1 is at 56.
  return data.data() + 3 * n + (camera == 0 ? 0 : 2 * n) + 2 * point;
}

void sba_calibrated_model::pack_camera(const camera& c, double* out) {
  out = pack_own_intrinsics(c.intrinsics, c.camera_model, out);
  if (c.gauge_mode == 0) return;
  inverse_rodrigues(c.rotation.data(), out);
  out += 3;
  if (c.gauge_mode == 1) {
    *out++ = c.elevation;
    *out++ = c.azimuth;
  } else {
    for (double v : c.translation) *out++ = v;
  }
}

void sba_calibrated_model::unpack_camera(camera& c, const camera_intrinsics& shared,
                                         const double* block) {
  // Runs before the mode test, since a camera with a fixed pose still needs its intrinsics set.
  block = unpack_intrinsics_or_fixed(shared, block, c.camera_model, c.intrinsics);
  if (c.gauge_mode == 0) return;
  rodrigues(block, c.rotation.data());
  if (c.gauge_mode == 2) {
    for (int i = 0; i < 3; ++i) c.translation[i] = block[3 + i];
  } else {
    c.elevation = block[3];
    c.azimuth = block[4];
    const double n = c.translation_norm, e = c.elevation, a = c.azimuth;
    // The stored length scales a unit vector, so a step turns the translation but never stretches
    // it. Length 2, elevation 0 and azimuth pi/2 give about (0, 2, 0).
    c.translation = {n * std::cos(e) * std::cos(a), n * std::cos(e) * std::sin(a),
                     n * std::sin(e)};
  }
}

void sba_calibrated_model::update_camera(const camera& c, const double* x, const double* dx,
                                         double* out) {
  update_pose_block(c.camera_model, c.gauge_mode, x, dx, out, &inverse_rodrigues);
}

}  // namespace solvix::optim
