/*
 * Projects 3D points through a 3 x 4 camera [M | t] to pixels and supplies the residuals and
 * analytic derivatives a bundle adjuster needs. An adjusted camera has 11 unknowns, the nine
 * entries of M and two angles for the direction of t; a fixed one has none. The constructor
 * derives the angles and the length of t, and unpack_camera later rebuilds t from new angles and
 * that stored length. Residuals and Jacobians start from the same pixel residual, then apply the
 * robust loss and last the observation weight.
 */
#include "solvix/optim/sba_projective_camera.h"

#include <cmath>
#include <numbers>

#include "solvix/optim/robust_loss.h"

namespace solvix::optim {

namespace {

// The plain pixel error, before loss and weight; aspect scales the focal length in the second
// coordinate only. With M the identity, t = (0, 0, 1) and X = (1, 2, 1), w is 2 and (p, q) is
// (0.5, 1).
void pixel_residual(const sba_projective_camera& c, const double* X, const double* observed,
                    double* r) {
  const double* M = c.M.data();
  const double w = M[6] * X[0] + M[7] * X[1] + M[8] * X[2] + c.t[2];
  const double p = (M[0] * X[0] + M[1] * X[1] + M[2] * X[2] + c.t[0]) / w;
  const double q = (M[3] * X[0] + M[4] * X[1] + M[5] * X[2] + c.t[1]) / w;
  r[0] = c.focal * p + c.cx - observed[0];
  r[1] = c.focal * c.aspect * q + c.cy - observed[1];
}

}  // namespace

sba_projective_camera::sba_projective_camera(const double* intrinsics, const double* M_in,
                                             const double* t_in, std::uint64_t m)
    : focal(intrinsics[0]), cx(intrinsics[1]), cy(intrinsics[2]), aspect(intrinsics[3]),
      mode(m) {
  for (int i = 0; i < 9; ++i) M[i] = M_in[i];
  for (int i = 0; i < 3; ++i) t[i] = t_in[i];
  // A fixed camera uses t as given, so its angles and norm keep their zero defaults.
  if (mode != 1) return;
  const double s = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
  norm = std::sqrt(s);
  // The left side is the squared cosine of the elevation. Near a pole the azimuth is undetermined,
  // so it is set to 0: t = (0, 0, -2) gives elevation -pi/2. Otherwise t = (0, 3, 4) gives norm 5,
  // elevation asin(0.8) and azimuth pi/2.
  if (1.0 - t[2] * t[2] / s < 1e-12) {
    elevation = t[2] >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    azimuth = 0.0;
  } else {
    elevation = std::asin(t[2] / norm);
    azimuth = std::atan2(t[1], t[0]);
  }
}

void sba_projective_camera::robust_residual(const double* X, const double* observed,
                                            double sigma2, double* r) const {
  pixel_residual(*this, X, observed, r);
  huber_weight_pair(sigma2, r[0], r[1], nullptr);
}

void projective_projection_jacobian(const sba_projective_camera& c, const double* X,
                                    double* point_rows, double* camera_rows, double* pqw) {
  const double* M = c.M.data();
  const double w = M[6] * X[0] + M[7] * X[1] + M[8] * X[2] + c.t[2];
  const double p = (M[0] * X[0] + M[1] * X[1] + M[2] * X[2] + c.t[0]) / w;
  const double q = (M[3] * X[0] + M[4] * X[1] + M[5] * X[2] + c.t[1]) / w;
  pqw[0] = p;
  pqw[1] = q;
  pqw[2] = w;
  // Quotient rule: moving X changes both the numerator and w, and the change in w brings in the -p
  // and -q terms.
  for (int j = 0; j < 3; ++j) {
    point_rows[j] = (M[j] - p * M[6 + j]) / w;
    point_rows[3 + j] = (M[3 + j] - q * M[6 + j]) / w;
  }
  if (c.mode == 0 || camera_rows == nullptr) return;
  double* ru = camera_rows;
  double* rv = camera_rows + 11;
  for (int j = 0; j < 3; ++j) {
    ru[j] = X[j] / w;
    ru[3 + j] = 0.0;
    ru[6 + j] = -p * X[j] / w;
    rv[j] = 0.0;
    rv[3 + j] = X[j] / w;
    rv[6 + j] = -q * X[j] / w;
  }
  const double se = std::sin(c.elevation), ce = std::cos(c.elevation);
  const double sa = std::sin(c.azimuth), ca = std::cos(c.azimuth);
  // These differentiate the unit vector (ce ca, ce sa, se). Its third entry does not depend on the
  // azimuth, so columns 10 have no p or q term.
  ru[9] = (-se * ca - p * ce) / w;
  ru[10] = -ce * sa / w;
  rv[9] = (-se * sa - q * ce) / w;
  rv[10] = ce * ca / w;
}

void sba_projective_model::pack_camera(const camera& entry, double* out) {
  const sba_projective_camera& c = entry.camera;
  if (c.mode == 0) return;
  for (int i = 0; i < 9; ++i) out[i] = c.M[i];
  out[9] = c.elevation;
  out[10] = c.azimuth;
}

void sba_projective_model::unpack_camera(camera& entry, const camera_intrinsics&,
                                         const double* u) {
  sba_projective_camera& c = entry.camera;
  if (c.mode == 0) return;
  for (int i = 0; i < 9; ++i) c.M[i] = u[i];
  c.elevation = u[9];
  c.azimuth = u[10];
  // norm comes from the constructor and is not among the unknowns, so a step turns t without
  // changing its length.
  const double n = c.norm;
  c.t = {n * std::cos(u[9]) * std::cos(u[10]), n * std::cos(u[9]) * std::sin(u[10]),
         n * std::sin(u[9])};
}

void sba_projective_model::update_camera(const camera& entry, const double* x, const double* dx,
                                         double* out) {
  const std::size_t n = block_size(entry);
  // Plain addition suffices for the angles too, since t is rebuilt through sines and cosines and
  // needs no wrapped range.
  for (std::size_t i = 0; i < n; ++i) out[i] = x[i] + dx[i];
}

void sba_projective_model::residual(const camera& entry, const double* X, const double* observed,
                                    double weight, double* r) {
  // The weight comes after the loss, so sigma2 is compared with unweighted pixel errors.
  entry.camera.robust_residual(X, observed, entry.sigma2, r);
  r[0] *= weight;
  r[1] *= weight;
}

void sba_projective_model::observation_jacobian(const camera& entry, std::uint32_t,
                                                const double* X, const double* observed,
                                                double weight, double*, std::size_t,
                                                double* camera_rows, double* point_rows) {
  const sba_projective_camera& c = entry.camera;
  double dpoint[6], dcamera[22], pqw[3];
  const bool free_camera = c.mode != 0;
  projective_projection_jacobian(c, X, dpoint, free_camera ? dcamera : nullptr, pqw);
  const double fx = c.focal, fy = c.focal * c.aspect;
  double r[2];
  // huber_scale needs the raw pixel error, not the already scaled pair from robust_residual.
  pixel_residual(c, X, observed, r);
  double W[4];
  huber_scale(entry.sigma2, r[0], r[1], W);
  if (free_camera) {
    // The angle columns were made for a unit t, so they take the factor norm here; 9 and 10 are
    // the first row's, 20 and 21 the second's.
    for (int j = 9; j < 11; ++j) {
      dcamera[j] *= c.norm;
      dcamera[11 + j] *= c.norm;
    }
    for (int j = 0; j < 11; ++j) {
      const double a = fx * dcamera[j], b = fy * dcamera[11 + j];
      camera_rows[j] = weight * (W[0] * a + W[1] * b);
      camera_rows[11 + j] = weight * (W[2] * a + W[3] * b);
    }
  }
  if (point_rows != nullptr) {
    for (int j = 0; j < 3; ++j) {
      const double a = fx * dpoint[j], b = fy * dpoint[3 + j];
      point_rows[j] = weight * (W[0] * a + W[1] * b);
      point_rows[3 + j] = weight * (W[2] * a + W[3] * b);
    }
  }
}

}  // namespace solvix::optim
