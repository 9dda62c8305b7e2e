/*
 * Models cameras that look at one common plane, whose normal is refined together with their poses.
 * unpack_camera turns the shared angles and a camera's block into n, its derivative, R, t and the
 * combined H, and the residual and Jacobian then read those cached values. Any change to the
 * angles or the pose therefore has to pass through unpack_camera before a projection. Packing,
 * stepping and the Jacobian columns rely on one order of unknowns: focal length if present, then
 * angles or pose.
 */
#include "solvix/optim/planar_adjusters/planar_camera.h"

#include <algorithm>
#include <cmath>

#include "solvix/math/camera_model.h"
#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"

namespace solvix::optim {

namespace {

struct plane_projection {
  double q[3];  // R P
  double s;     // n . P
  double w;     // third coordinate of H P
  double u, v;  // normalised image point
};

// Since H P = R P + t (n . P), the parts q and s are kept for the pose derivatives while the image
// point comes from H. With R the identity, t = n = (0, 0, 1) and the point (2, 4), q = (2, 4, 1),
// s = 1 and w = 2, which gives u = 1 and v = 2.
plane_projection project(const sba_planar_camera& c, const double* point) {
  const double P[3] = {point[0], point[1], 1.0};
  plane_projection p;
  for (int i = 0; i < 3; ++i) p.q[i] = c.R[3 * i] * P[0] + c.R[3 * i + 1] * P[1] + c.R[3 * i + 2];
  p.s = c.n[0] * P[0] + c.n[1] * P[1] + c.n[2];
  const double* H = c.H.data();
  p.w = H[6] * P[0] + H[7] * P[1] + H[8];
  p.u = (H[0] * P[0] + H[1] * P[1] + H[2]) / p.w;
  p.v = (H[3] * P[0] + H[4] * P[1] + H[5]) / p.w;
  return p;
}

}  // namespace

// At theta = pi/2 the cosine vanishes and phi no longer moves the normal. unpack_camera evaluates
// the same formula inline next to its derivative, so the two have to stay in step.
std::array<double, 3> normal_of_angles(double theta, double phi) {
  return {std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), std::sin(theta)};
}

// pack_intrinsics returns the position after whatever it wrote, so the angles land at 0 and 1, or
// at 1 and 2 behind a shared focal length. direction_jacobian places its columns the same way.
void planar_camera_model::pack_shared(const shared_state& s, double* out) {
  out = pack_intrinsics(s.intrinsics, s.camera_model, out);
  out[0] = s.theta;
  out[1] = s.phi;
}

void planar_camera_model::unpack_shared(shared_state& s, const double* in) {
  in = unpack_intrinsics(in, s.camera_model, s.intrinsics);
  s.theta = in[0];
  s.phi = in[1];
}

void planar_camera_model::pack_camera(const camera& c, double* out) {
  out = pack_own_intrinsics(c.intrinsics, c.camera_model, out);
  if (!c.pose_free) return;
  inverse_rodrigues(c.R.data(), out);
  std::copy(c.t.begin(), c.t.end(), out + 3);
}

// A camera with a held pose needs this too: the plane's normal is shared, so its n, dn and H
// change whenever the angles do.
void planar_camera_model::unpack_camera(camera& c, const shared_state& shared,
                                        const double* block) {
  c.theta = shared.theta;
  c.phi = shared.phi;
  const double ct = std::cos(c.theta), st = std::sin(c.theta);
  const double cp = std::cos(c.phi), sp = std::sin(c.phi);
  c.n = {ct * cp, ct * sp, st};
  c.dn = {-st * cp, -ct * sp, -st * sp, ct * cp, ct, 0.0};
  block = unpack_intrinsics_or_fixed(shared.intrinsics, block, c.camera_model, c.intrinsics);
  if (c.pose_free) {
    rodrigues(block, c.R.data());
    std::copy(block + 3, block + 6, c.t.begin());
  }
  // H comes last because it combines the R, t and n set above.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c.H[3 * i + j] = c.R[3 * i + j] + c.t[i] * c.n[j];
}

void planar_camera_model::update_camera(const camera& c, const double* x, const double* dx,
                                        double* out) {
  // With an own focal length the block is focal at 0, rotation at 1 to 3 and t at 4 to 6; without
  // one the pose starts at 0.
  const std::size_t own = c.camera_model == camera_model_own_focal ? 1 : 0;
  if (own) out[0] = x[0] + dx[0];
  if (!c.pose_free) return;
  double R[9], S[9], N[9];
  rodrigues(x + own, R);
  rodrigues(dx + own, S);
  // Rotation vectors do not add, so the step is composed as a matrix on the left of R. The
  // rotation columns of direction_jacobian are derived for that side, and swapping the factors
  // would make them wrong.
  mat3_mul(S, R, N, 0.0);
  inverse_rodrigues(N, out + own);
  for (std::size_t i = 3; i < 6; ++i) out[own + i] = x[own + i] + dx[own + i];
}

void planar_camera_model::direction_residual(const camera& c, const double* point,
                                             const double* observed, double weight, double* r) {
  const plane_projection p = project(c, point);
  const camera_intrinsics& k = c.intrinsics;
  r[0] = weight * (k.focal * p.u + k.cx - observed[0]);
  r[1] = weight * (k.focal * k.aspect * p.v + k.cy - observed[1]);
}

void planar_camera_model::direction_jacobian(const camera& c, const shared_state& shared,
                                             const double* point, const double*, double weight,
                                             double* shared_rows, std::size_t shared_count,
                                             double* camera_rows, double* point_rows) {
  const plane_projection p = project(c, point);
  const double u = p.u, v = p.v, w = p.w, s = p.s;
  const double* a = p.q;
  const double* t = c.t.data();
  const double* H = c.H.data();
  const std::size_t block = block_size(c);

  // The scale A = diag(f, f a) and the focal columns, into the shared block
  // (id 9) or the camera's (id 7).
  double scale[4];
  math::block_view own{camera_rows, block};
  math::block_view global{shared_rows, shared_count};
  intrinsics_jacobian(c.intrinsics, u, v, c.camera_model, true, scale, block != 0, own,
                      shared_count != 0, global);
  // The weight enters here for the angle, pose and point columns. The focal columns come
  // unweighted from intrinsics_jacobian, so they are scaled separately and just once.
  const double fu = weight * scale[0], fv = weight * scale[3];
  const std::size_t shared_focal = shared.camera_model == camera_model_shared_focal ? 1 : 0;
  for (std::size_t j = 0; j < shared_focal; ++j) {
    shared_rows[j] *= weight;
    shared_rows[shared_count + j] *= weight;
  }
  // The angles through dn: du/dn = (t0 - u t2)/w P, dv/dn = (t1 - v t2)/w P.
  const double P[3] = {point[0], point[1], 1.0};
  const double gu = (t[0] - u * t[2]) / w, gv = (t[1] - v * t[2]) / w;
  for (int k = 0; k < 2; ++k) {
    const double dP = P[0] * c.dn[k] + P[1] * c.dn[2 + k] + P[2] * c.dn[4 + k];
    // With a shared focal length shared_count is 3: the u row puts the angles at 1 and 2, the v
    // row at 4 and 5.
    shared_rows[shared_focal + k] = fu * gu * dP;
    shared_rows[shared_count + shared_focal + k] = fv * gv * dP;
  }

  if (block != 0) {
    const std::size_t own_count = c.camera_model == camera_model_own_focal ? 1 : 0;
    for (std::size_t j = 0; j < own_count; ++j) {
      camera_rows[j] *= weight;
      camera_rows[block + j] *= weight;
    }
    if (c.pose_free) {
      double* ru = camera_rows + own_count;
      double* rv = camera_rows + block + own_count;
      // A small left rotation r moves q by r x q and leaves t s alone, while a step in t moves H P
      // by s times that step. Each entry is the change of the numerator minus u or v times the
      // change of w; the division by w follows in the loop.
      const double du[6] = {-u * a[1], a[2] + u * a[0], -a[1], s, 0.0, -u * s};
      const double dv[6] = {-(a[2] + v * a[1]), v * a[0], a[0], 0.0, s, -v * s};
      for (int j = 0; j < 6; ++j) {
        ru[j] = fu * du[j] / w;
        rv[j] = fv * dv[j] / w;
      }
    }
  }
  if (point_rows) {
    // The third coordinate of P is constant, so just the first two columns of H contribute.
    point_rows[0] = fu * (H[0] - H[6] * u) / w;
    point_rows[1] = fu * (H[1] - H[7] * u) / w;
    point_rows[2] = fv * (H[3] - H[6] * v) / w;
    point_rows[3] = fv * (H[4] - H[7] * v) / w;
  }
}

}  // namespace solvix::optim
