/*
 * Projects plane points through a camera's own 3x3 matrix and differentiates the result for the
 * bundle adjuster. A free camera's nine entries travel from pack_camera through additive steps
 * back to H, while a held camera has an empty block. Residual and Jacobian repeat the same
 * projection, so a change to one has to be mirrored in the other.
 */
#include "solvix/optim/planar_adjusters/homography_camera.h"

#include <algorithm>

namespace solvix::optim {

void homography_model::pack_camera(const camera& c, double* out) {
  // A held camera must write nothing, since its block_size is 0 and out has no room reserved for
  // it.
  if (c.free) std::copy(c.H.begin(), c.H.end(), out);
}

void homography_model::unpack_camera(camera& c, const camera_intrinsics&, const double* block) {
  if (c.free) std::copy(block, block + 9, c.H.begin());
}

void homography_model::update_camera(const camera&, const double* x, const double* dx,
                                     double* out) {
  for (int i = 0; i < 9; ++i) out[i] = x[i] + dx[i];
}

void homography_model::direction_residual(const camera& c, const double* p,
                                          const double* observed, double weight, double* r) {
  const auto& h = c.H;
  const double d = h[6] * p[0] + h[7] * p[1] + h[8];
  const double u = c.focal * (h[0] * p[0] + h[1] * p[1] + h[2]) / d + c.cx;
  const double v = c.focal * c.aspect * (h[3] * p[0] + h[4] * p[1] + h[5]) / d + c.cy;
  r[0] = weight * (u - observed[0]);
  r[1] = weight * (v - observed[1]);
}

void homography_model::direction_jacobian(const camera& c, std::uint32_t, const double* pt,
                                          const double*, double weight, double*, std::size_t,
                                          double* camera_rows, double* point_rows) {
  const auto& h = c.H;
  const double X = pt[0], Y = pt[1];
  const double d = h[6] * X + h[7] * Y + h[8];
  // p and q are the image coordinates before focal length and centre; the quotient rule reuses
  // them, as in dp/dh[6] = -p X / d.
  const double p = (h[0] * X + h[1] * Y + h[2]) / d;
  const double q = (h[3] * X + h[4] * Y + h[5]) / d;
  const double fu = weight * c.focal / d;
  const double fv = weight * c.focal * c.aspect / d;
  if (c.free) {
    double* ru = camera_rows;
    double* rv = camera_rows + 9;
    // With H the identity and (X, Y) = (2, 3), d = 1 and p = 2, so the row is 2, 3, 1, 0, 0, 0,
    // -4, -6, -2. Its product with H is p d - p d = 0, which is why scaling H moves no residual.
    const double u_row[9] = {X, Y, 1.0, 0.0, 0.0, 0.0, -p * X, -p * Y, -p};
    const double v_row[9] = {0.0, 0.0, 0.0, X, Y, 1.0, -q * X, -q * Y, -q};
    for (int j = 0; j < 9; ++j) {
      ru[j] = fu * u_row[j];
      rv[j] = fv * v_row[j];
    }
  }
  if (point_rows) {
    point_rows[0] = fu * (h[0] - h[6] * p);
    point_rows[1] = fu * (h[1] - h[7] * p);
    point_rows[2] = fv * (h[3] - h[6] * q);
    point_rows[3] = fv * (h[4] - h[7] * q);
  }
}

}  // namespace solvix::optim
