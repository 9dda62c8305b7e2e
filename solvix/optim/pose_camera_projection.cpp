/*
 * Projects 3D points and far-away directions through a posed camera and fills the matching
 * Jacobian rows. Both kinds of point are reduced to a camera-frame vector, after which one
 * residual routine and one row builder serve them. The gauge mode decides which pose unknowns
 * exist, and pose_unknown_count, observation_rows and update_pose_block must agree on their number
 * and order. A camera block is its own intrinsics, then three rotation entries, then any
 * translation unknowns.
 */
#include "solvix/optim/pose_camera_projection.h"

#include <cmath>

#include "solvix/math/block_kernels.h"
#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"

namespace solvix::optim {

namespace {

struct projected {
  double Xc[3];
  double u, v;
};

// The third coordinate divides both others, so a point in the camera's z = 0 plane has no finite
// image.
void finish(projected& p) {
  p.u = p.Xc[0] / p.Xc[2];
  p.v = p.Xc[1] / p.Xc[2];
}

projected project(const pose_camera_view& c, const double* X) {
  projected p;
  for (int i = 0; i < 3; ++i)
    p.Xc[i] = c.R[3 * i] * X[0] + c.R[3 * i + 1] * X[1] + c.R[3 * i + 2] * X[2] + c.t[i];
  finish(p);
  return p;
}

// A direction point is seen by the rotation alone: it lies so far away that
// no translation moves it.
projected project_ray(const pose_camera_view& c, const direction_ray& ray) {
  const double* d = ray.d;
  projected p;
  for (int i = 0; i < 3; ++i)
    p.Xc[i] = c.R[3 * i] * d[0] + c.R[3 * i + 1] * d[1] + c.R[3 * i + 2] * d[2];
  finish(p);
  return p;
}

void pixel_residual(const pose_camera_view& c, const projected& p, const double* observed,
                    double weight, double* r) {
  const camera_intrinsics& k = c.intrinsics;
  r[0] = weight * (k.focal * p.u + k.cx - observed[0]);
  r[1] = weight * (k.focal * k.aspect * p.v + k.cy - observed[1]);
}

// Rows of one observation from its camera-frame point. q is the part of
// X_c that the rotation turns (X_c - t for a 3D point, X_c for a
// direction); translation columns are zero when the point ignores t. dXc
// holds the point's own derivative of X_c, 3 rows of point_columns.
void observation_rows(const pose_camera_view& c, std::uint32_t shared_model, const projected& p,
                      const double* q, bool moves_with_t, const double* dXc,
                      std::size_t point_columns, double weight, double* shared_rows,
                      std::size_t shared, double* camera_rows, std::size_t camera_block,
                      double* point_rows) {
  const double u = p.u, v = p.v, z = p.Xc[2];
  double scale[4];
  math::block_view own{camera_rows, camera_block};
  math::block_view unused{nullptr, 0};
  // This call also fills scale, whose entries 0 and 3 are the pixel scales of u and v used by the
  // pose and point columns. It therefore runs even when the camera has no intrinsics of its own to
  // refine.
  intrinsics_jacobian(c.intrinsics, u, v, c.camera_model, true, scale, true, own, false,
                      unused);
  if (shared != 0) {
    // The shared columns follow the problem's id, the own ones the camera's.
    math::block_view s{shared_rows, shared};
    intrinsics_jacobian(c.intrinsics, u, v, shared_model, false, nullptr, false, unused, true,
                        s);
  }
  const double fx = scale[0], fy = scale[3];
  const std::size_t own_count = camera_model_unknown_count(c.camera_model);
  double* ru = camera_rows + own_count;
  double* rv = camera_rows + camera_block + own_count;
  if (c.gauge_mode != 0) {
    // The rotation step acts on the left of R and does not touch t, so the moving part is q and
    // its change is r x q. For a turn about the first axis that is (0, -q[2], q[1]), which gives
    // -u q[1] in the u row and -q[2] - v q[1] in the v row.
    ru[0] = fx * (-u * q[1]) / z;
    ru[1] = fx * (q[2] + u * q[0]) / z;
    ru[2] = fx * (-q[1]) / z;
    rv[0] = fy * (-q[2] - v * q[1]) / z;
    rv[1] = fy * (v * q[0]) / z;
    rv[2] = fy * q[0] / z;
    if (!moves_with_t) {
      // Directions ignore t, yet the camera block still has its translation columns, and they must
      // be cleared so no old values remain. In mode 3 the count is 3 and the loop does nothing.
      for (std::size_t j = 3; j < pose_unknown_count(c.gauge_mode); ++j) ru[j] = rv[j] = 0.0;
    } else if (c.gauge_mode == 3) {
      // No translation unknowns.
    } else if (c.gauge_mode == 1) {
      // In this mode t keeps its length: t = norm (ce ca, ce sa, se), and the two unknowns are
      // elevation and azimuth. The azimuth columns lack a u or v term because the third component
      // of t does not depend on azimuth.
      const double se = std::sin(c.elevation), ce = std::cos(c.elevation);
      const double sa = std::sin(c.azimuth), ca = std::cos(c.azimuth);
      const double n = c.norm;
      ru[3] = fx * n * (-se * ca - u * ce) / z;
      ru[4] = fx * n * (-ce * sa) / z;
      rv[3] = fy * n * (-se * sa - v * ce) / z;
      rv[4] = fy * n * (ce * ca) / z;
    } else {
      ru[3] = fx / z;
      ru[4] = 0.0;
      ru[5] = fx * (-u / z);
      rv[3] = 0.0;
      rv[4] = fy / z;
      rv[5] = fy * (-v / z);
    }
  }
  const std::size_t k = point_columns;
  if (point_rows != nullptr) {
    for (std::size_t j = 0; j < k; ++j) {
      // dXc is row-major with k columns, so its third row starts at 2k: index 6 for a 3D point,
      // where dXc is R, and index 4 for a direction.
      point_rows[j] = fx * (dXc[j] - u * dXc[2 * k + j]) / z;
      point_rows[k + j] = fy * (dXc[k + j] - v * dXc[2 * k + j]) / z;
    }
  }
  // All rows were built without the weight and take it once here, matching the factor in
  // pixel_residual; a weight of 1 skips the pass.
  if (weight != 1.0) {
    for (std::size_t i = 0; i < 2 * shared; ++i) shared_rows[i] *= weight;
    for (std::size_t i = 0; i < 2 * camera_block; ++i) camera_rows[i] *= weight;
    if (point_rows != nullptr)
      for (std::size_t i = 0; i < 2 * k; ++i) point_rows[i] *= weight;
  }
}

}  // namespace

// Mode 0 holds the pose, mode 1 has rotation plus two translation angles, mode 3 rotation alone.
// Any other value counts as a full pose of six, in line with the final branch of observation_rows.
std::size_t pose_unknown_count(std::uint64_t gauge_mode) {
  switch (gauge_mode) {
    case 0:
      return 0;
    case 1:
      return 5;
    case 3:
      return 3;
    default:
      return 6;
  }
}

void pose_residual(const pose_camera_view& c, const double* X, const double* observed,
                   double weight, double* r) {
  pixel_residual(c, project(c, X), observed, weight, r);
}

// The second array is the derivative of the ray, three rows of (alpha, beta). At angles (0, 0) the
// ray is (1, 0, 0), alpha moves it along the second axis and beta along the third. Where cos beta
// is zero, alpha has no effect. The ray is independent of the camera, so one can serve all views
// of a point.
direction_ray make_direction_ray(const double* angles) {
  const double ca = std::cos(angles[0]), sa = std::sin(angles[0]);
  const double cb = std::cos(angles[1]), sb = std::sin(angles[1]);
  return {{ca * cb, sa * cb, sb}, {-sa * cb, -ca * sb, ca * cb, -sa * sb, 0.0, cb}};
}

void pose_ray_residual(const pose_camera_view& c, const direction_ray& ray,
                       const double* observed, double weight, double* r) {
  pixel_residual(c, project_ray(c, ray), observed, weight, r);
}

void pose_direction_residual(const pose_camera_view& c, const double* angles,
                             const double* observed, double weight, double* r) {
  pose_ray_residual(c, make_direction_ray(angles), observed, weight, r);
}

void pose_observation_jacobian(const pose_camera_view& c, std::uint32_t shared_model,
                               const double* X, double weight, double* shared_rows,
                               std::size_t shared, double* camera_rows,
                               std::size_t camera_block, double* point_rows) {
  const projected p = project(c, X);
  // Taking t off again leaves R X, the part a rotation step turns.
  const double q[3] = {p.Xc[0] - c.t[0], p.Xc[1] - c.t[1], p.Xc[2] - c.t[2]};
  observation_rows(c, shared_model, p, q, true, c.R, 3, weight, shared_rows, shared,
                   camera_rows, camera_block, point_rows);
}

void pose_ray_jacobian(const pose_camera_view& c, std::uint32_t shared_model,
                       const direction_ray& ray, double weight, double* shared_rows,
                       std::size_t shared, double* camera_rows, std::size_t camera_block,
                       double* point_rows) {
  const projected p = project_ray(c, ray);
  // d by (alpha, beta), turned into the camera frame.
  const double* dd = ray.dd;
  double dXc[6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j)
      dXc[2 * i + j] = c.R[3 * i] * dd[j] + c.R[3 * i + 1] * dd[2 + j] + c.R[3 * i + 2] * dd[4 + j];
  // A direction has no translation in its camera-frame vector, so the whole of Xc serves as q.
  observation_rows(c, shared_model, p, p.Xc, false, dXc, 2, weight, shared_rows, shared,
                   camera_rows, camera_block, point_rows);
}

void pose_direction_jacobian(const pose_camera_view& c, std::uint32_t shared_model,
                             const double* angles, double weight, double* shared_rows,
                             std::size_t shared, double* camera_rows, std::size_t camera_block,
                             double* point_rows) {
  pose_ray_jacobian(c, shared_model, make_direction_ray(angles), weight, shared_rows, shared,
                    camera_rows, camera_block, point_rows);
}

// Expresses the direction of t in the angles used by gauge mode 1; its length is dropped, and t
// must not be zero because s is a divisor. For t = (0, 3, 4), s = 25, the elevation is asin(0.8)
// and the azimuth pi/2.
void translation_direction(const double* t, double& elevation, double& azimuth) {
  const double s = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
  // The left side is the squared sine of the angle between t and the third axis. Within about 1e-6
  // radians of that axis the azimuth is practically undefined, so it is set to 0 and the elevation
  // to a quarter turn of the matching sign.
  if (1.0 - t[2] * t[2] / s < 1e-12) {
    elevation = t[2] >= 0.0 ? 1.5707963267949 : -1.5707963267949;
    azimuth = 0.0;
  } else {
    elevation = std::asin(t[2] / std::sqrt(s));
    azimuth = std::atan2(t[1], t[0]);
  }
}

// Intrinsics and translation unknowns step by addition, while the rotation is composed as a matrix
// and turned back into a vector by the caller's to_vector. Adding rotation vectors would not match
// the left-sided step that observation_rows differentiates.
void update_pose_block(std::uint32_t camera_model, std::uint64_t gauge_mode, const double* x,
                       const double* dx, double* out, rotation_vector_of to_vector) {
  const std::size_t own = camera_model_unknown_count(camera_model);
  for (std::size_t i = 0; i < own; ++i) out[i] = x[i] + dx[i];
  if (gauge_mode == 0) return;
  // From here on index 0 is the first rotation entry, whatever intrinsics precede it.
  x += own;
  dx += own;
  out += own;
  double step[9], current[9], composed[9];
  rodrigues(dx, step);
  rodrigues(x, current);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      composed[3 * i + j] = step[3 * i] * current[j] + step[3 * i + 1] * current[3 + j] +
                            step[3 * i + 2] * current[6 + j];
  to_vector(composed, out);
  // Three translation entries remain for a full pose, two angles in mode 1 and none in mode 3.
  const std::size_t rest = pose_unknown_count(gauge_mode) - 3;
  for (std::size_t i = 0; i < rest; ++i) out[3 + i] = x[3 + i] + dx[3 + i];
}

}  // namespace solvix::optim
