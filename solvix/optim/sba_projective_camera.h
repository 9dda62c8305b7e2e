// Uncalibrated camera P = [M | t] of the projective adjusters, seen through
// fixed per-camera intrinsics. Mode 1 adjusts M and the direction of t; its
// length (norm) never changes, which fixes the scale of P.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"

namespace solvix::optim {

struct sba_projective_camera {
  double focal = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double aspect = 1.0;
  std::array<double, 9> M{};  // row-major
  std::array<double, 3> t{};
  double elevation = 0.0;  // mode 1
  double azimuth = 0.0;    // mode 1
  double norm = 0.0;       // mode 1
  std::uint64_t mode = 0;  // 0 fixed, 1 adjusted with |t| held

  sba_projective_camera() = default;
  // In mode 1 t must not be zero.
  sba_projective_camera(const double* intrinsics, const double* M, const double* t,
                        std::uint64_t mode);

  // Huber-weighted pixel residual of X seen at `observed` for the squared
  // threshold sigma2: pairs longer than sigma are scaled so their squared
  // length is 2 sigma e - sigma^2.
  void robust_residual(const double* X, const double* observed, double sigma2,
                       double* r) const;
};

// The camera the projective adjusters hold: the record and its squared
// robust threshold (infinite for a plain residual).
struct sba_projective_entry {
  sba_projective_camera camera;
  double sigma2;
};

struct sba_projective_model {
  using camera = sba_projective_entry;

  // The camera defines no projection of a direction point, so the
  // adjuster refuses them.
  static constexpr std::size_t direction_unknowns = 0;

  static std::size_t block_size(const camera& c) { return c.camera.mode == 0 ? 0 : 11; }
  static void pack_camera(const camera& c, double* out);
  static void unpack_camera(camera& c, const camera_intrinsics& shared, const double* block);
  static void update_camera(const camera& c, const double* x, const double* dx, double* out);
  static void residual(const camera& c, const double* X, const double* observed, double weight,
                       double* r);
  static void observation_jacobian(const camera& c, std::uint32_t shared_model, const double* X,
                                   const double* observed, double weight, double* shared_rows,
                                   std::size_t shared, double* camera_rows,
                                   double* point_rows);
};

// Derivatives of the normalised projection (p, q) = ((M0 X + t0)/w, (M1 X +
// t1)/w): the point rows (2 x 3) always; in mode 1 also the 2 x 11 rows of
// M's nine entries and the two angles (for a unit t; multiply those by the
// norm). Returns (p, q, w) in pqw.
void projective_projection_jacobian(const sba_projective_camera& c, const double* X,
                                    double* point_rows, double* camera_rows, double* pqw);

}  // namespace solvix::optim
