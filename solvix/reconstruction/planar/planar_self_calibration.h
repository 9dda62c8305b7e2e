// Planar self-calibration: from the cameras' plane-to-image homographies
// (mode 3) to a euclidean planar reconstruction (mode 4), the plane's unit
// normal n (n.P = 1 in the reference camera's frame) and every camera's
// rotation and translation, and with an unknown focal length a correction
// factor of it.
//
// Each homography is taken relative to the reference view, G_i = H_i H_r^-1.
// The relative homography of the far view (the end camera farther from the
// reference in key order) is decomposed into two candidate normals; the
// candidate whose other views agree best wins. For the true normal each
// view's rows crossed with n form a rotation times [n]x, whose two largest
// singular values are equal, so a view costs ln(s1/s2). A focal factor k
// acts on normalised coordinates as D(k) = diag(k, k, 1); mode 1 searches one
// k for all views on a geometric grid, mode 2 the reference's and the far
// view's factors on a grid of pairs, every other view's factor following
// from the candidate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/matrix3.h"
#include "solvix/math/nview_reconstruction.h"

namespace solvix {

// One candidate of a decomposition: the normal, the in-plane unit vectors
// e (the middle eigenvector) and u.
struct plane_candidate {
  std::array<double, 3> normal{}, e{}, u{};
};

// What the three models share: the relative homographies, the decomposition,
// the candidate cost and the rotation fit, with their LAPACK workspaces.
class planar_calibration_model {
 public:
  bool failed = false;
  double best_cost = 1.7976931348623157e308;
  plane_candidate best;
  std::vector<double> relative;  // 9 n: G_i row-major
  // Per view: the rotation (9, row-major) and the translation (3).
  std::vector<double> poses;
  std::vector<double> factors;  // per view (mode 2) or one (mode 1)

 protected:
  // `name` is the model's class name, for the exception texts.
  planar_calibration_model(const char* name, std::size_t n, const matrix3* homographies,
                           std::size_t reference);

  // Both candidates of G (the far view's, factors applied); false when the
  // eigen-decomposition fails or anything in it is not finite.
  bool decompose(const double* G, plane_candidate* candidates);
  // Sum over the views other than the reference and the far one of
  // ln(s1/s2) of view_i's rows crossed with n; view(i, out) writes the view's
  // homography. Not finite for a non-finite view. Throws
  // std::runtime_error "<name>::compute_cost()" when DGESVD fails.
  template <class View>
  double compute_cost(const std::array<double, 3>& n, std::size_t far, View view);
  // Rotation and translation of a view of homography G; false for a
  // non-finite G. Throws std::runtime_error "<name>::compute_R()" when the
  // decomposition fails.
  bool compute_R(const double* G, const plane_candidate& c, double* R, double* t);
  // Every view's pose from view(i, G) and the best candidate, the
  // reference's the identity; false (failed set) when a view gives no
  // homography or no fit.
  template <class View>
  bool fit_views(View view);
  // The rows of G crossed with n: ln(s1/s2) of that matrix.
  double view_cost(const double* G, const std::array<double, 3>& n);

  const char* name_;
  std::size_t n_ = 0;
  std::size_t reference_ = 0;
  std::vector<double> svd_work_;
  std::vector<double> eigen_work_;
  std::vector<double> rotation_work_;
  int svd_lwork_ = 0, eigen_lwork_ = 0;
  std::int64_t rotation_lwork_ = 0;
};

// Focal length known.
class self_calibration_planar_homography0 : public planar_calibration_model {
 public:
  self_calibration_planar_homography0(std::size_t n, const matrix3* homographies,
                                      std::size_t reference, std::size_t far);
};

// One focal factor for every view, on the grid lowest .. highest of `steps`
// factors; `factors` holds the chosen one.
class self_calibration_planar_homography1 : public planar_calibration_model {
 public:
  self_calibration_planar_homography1(std::size_t n, const matrix3* homographies,
                                      std::size_t reference, std::size_t far, double lowest,
                                      double highest, std::size_t steps);
};

// A focal factor per view; `factors` holds every view's, the reference's
// first searched with the far view's on the grid of pairs.
class self_calibration_planar_homography2 : public planar_calibration_model {
 public:
  self_calibration_planar_homography2(std::size_t n, const matrix3* homographies,
                                      std::size_t reference, std::size_t far, double lowest,
                                      double highest, std::size_t steps);
};

// Runs the model of intrinsic_mode (0, 1, 2; grid 0.3 .. 5.0 of 50 factors)
// on the camera map of a mode-3 reconstruction. On success: mode 4, the
// normal, every camera's rotation and translation, and in modes 1 and 2 the
// focal lengths scaled by the factors and the plane points divided by the
// reference view's; returns 0. Another intrinsic mode, a missing reference
// camera or a failed model logs "Self-calibration failed\n" and returns -1
// with the reconstruction unchanged. LAPACK failures inside a cost or a fit
// throw (see the models), the reconstruction unchanged.
int planar_self_calibration(nview_reconstruction& reconstruction, std::uint32_t intrinsic_mode);

}  // namespace solvix
