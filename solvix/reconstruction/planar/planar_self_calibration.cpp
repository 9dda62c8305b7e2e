/*
 * Recovers camera poses, the plane normal and, if asked, focal factors from the homographies of a
 * planar reconstruction. planar_self_calibration collects the homographies in frame order, picks a
 * far view and builds one of three models, whose constructor does all the work. The base class
 * makes the homographies relative to the reference; decompose then draws two candidate planes from
 * the far view, compute_cost scores them on the remaining views, and fit_views turns the best into
 * poses. The member failed carries errors between these steps, and rec is written only when it is
 * false.
 */
#include "solvix/reconstruction/planar/planar_self_calibration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "solvix/math/camera_model.h"
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_error.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/math/log.h"
#include "solvix/math/project_rotation3.h"
#include "solvix/twoview/cofactor_inverse.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

// Stands for "no candidate yet": a best_cost still equal to it after a search means that none was
// accepted.
constexpr double largest_double = 1.7976931348623157e308;

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// G is stored row by row, as are the other 3x3 matrices here except those handed to LAPACK.
std::array<double, 3> times(const double* G, const std::array<double, 3>& v) {
  return {G[0] * v[0] + G[1] * v[1] + G[2] * v[2], G[3] * v[0] + G[4] * v[1] + G[5] * v[2],
          G[6] * v[0] + G[7] * v[1] + G[8] * v[2]};
}

double norm(const std::array<double, 3>& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// D(k)^-1 G D(k) with D(k) = diag(k, k, 1), or with two factors
// D(left)^-1 G D(right).
void scaled(const double* G, double left, double right, double* out) {
  // With both factors 2, the upper left 2x2 block stays as it is, the first two entries of the
  // last column are halved and those of the last row doubled.
  const double row[3] = {1.0 / left, 1.0 / left, 1.0};
  const double column[3] = {right, right, 1.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[3 * i + j] = row[i] * G[3 * i + j] * column[j];
}

// The factors lowest, lowest r, ... (steps of them, r the constant ratio).
std::vector<double> factor_grid(double lowest, double highest, std::size_t steps) {
  std::vector<double> grid;
  // Even steps in the logarithm, so small and large factors are sampled equally finely in
  // proportion. From 0.3 to 5 in 50 steps the ratio is about 1.059. A single step gives just
  // lowest, and zero steps an empty grid.
  const double ratio =
      steps > 1 ? std::exp(std::log(highest / lowest) / static_cast<double>(steps - 1)) : 1.0;
  double k = lowest;
  for (std::size_t s = 0; s < steps; ++s, k *= ratio) grid.push_back(k);
  return grid;
}

// k^2 of a view from Ghat = G_i D(k_r): the images of two orthonormal
// in-plane vectors must be equally long after D(k)^-1. False when k^2 is
// not positive or not finite.
bool view_factor(const double* Ghat, const plane_candidate& c, double& k) {
  const std::array<double, 3> a = times(Ghat, c.e), b = times(Ghat, c.u);
  // Equal lengths mean (a0^2 + a1^2) / k^2 + a2^2 = (b0^2 + b1^2) / k^2 + b2^2, solved here for
  // k^2. For a = (2, 0, 0) and b = (0, 0, 1) it is 4, and k = 2 shortens a to length 1.
  const double k2 = (a[0] * a[0] + a[1] * a[1] - b[0] * b[0] - b[1] * b[1]) /
                    (b[2] * b[2] - a[2] * a[2]);
  // The negated test also catches NaN from 0 / 0, and the second one the infinity that arises when
  // a and b have equally large third components.
  if (!(k2 > 0.0) || !std::isfinite(k2)) return false;
  k = std::sqrt(k2);
  return true;
}

}  // namespace

// Prepares what the derived constructors share. They must look at failed first, because after an
// early return the workspaces and relative homographies are not ready.
planar_calibration_model::planar_calibration_model(const char* name, std::size_t n,
                                                   const matrix3* homographies,
                                                   std::size_t reference)
    : name_(name), n_(n), reference_(reference) {
  relative.assign(9 * n, 0.0);
  poses.assign(12 * n, 0.0);
  const int three = 3;
  double dummy[9] = {}, values[3] = {};
  // Workspace sizes are asked for once, since the searches call these 3x3 solvers many times with
  // the same buffers.
  const math::workspace_query svd = math::query_workspace([&](double* w, const int* l, int* info) {
    dgesvd_("N", "N", &three, &three, dummy, &three, values, dummy, &three, dummy, &three, w, l,
            info, 1, 1);
  });
  const math::workspace_query eigen = math::query_workspace([&](double* w, const int* l, int* info) {
    dsyev_("V", "L", &three, dummy, &three, values, w, l, info, 1, 1);
  });
  if (svd.info != 0 || eigen.info != 0) {
    failed = true;
    return;
  }
  try {
    // A size of -1 only asks for the workspace length, so no matrices are needed.
    rotation_lwork_ = static_cast<std::int64_t>(project_rotation3(nullptr, nullptr, -1, nullptr));
  } catch (const math::lapack_error&) {
    failed = true;
    return;
  }
  svd_lwork_ = svd.lwork;
  eigen_lwork_ = eigen.lwork;
  svd_work_.assign(static_cast<std::size_t>(svd_lwork_), 0.0);
  eigen_work_.assign(static_cast<std::size_t>(eigen_lwork_), 0.0);
  // The lower bound of 1 keeps a zero or negative length from giving an empty buffer or wrapping
  // to a huge size.
  rotation_work_.assign(static_cast<std::size_t>(std::max<std::int64_t>(rotation_lwork_, 1)), 0.0);

  double inverse[9];
  // Each product H_i H_reference^-1 maps the reference image to view i, which removes the choice
  // of plane coordinates.
  invert3_by_cofactors(homographies[reference].data(), inverse);
  for (std::size_t i = 0; i < n; ++i)
    mat3_mul(homographies[i].data(), inverse, relative.data() + 9 * i, 0.0);
  // Set exactly, as the computed product would carry rounding errors.
  double* identity = relative.data() + 9 * reference;
  for (int i = 0; i < 9; ++i) identity[i] = i % 4 == 0 ? 1.0 : 0.0;
}

// Finds the planes on which G keeps all lengths in proportion, from the eigenvectors of G^T G.
// Each is spanned by the middle eigenvector e2 and a mix u of the outer two. On false the
// candidates may be partly filled and must not be used.
bool planar_calibration_model::decompose(const double* G, plane_candidate* candidates) {
  if (!all_finite(G, 9)) return false;
  double S[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      S[3 * i + j] = G[i] * G[j] + G[3 + i] * G[3 + j] + G[6 + i] * G[6 + j];
  const int three = 3;
  double w[3];
  int info = 0;
  dsyev_("V", "L", &three, S, &three, w, eigen_work_.data(), &eigen_lwork_, &info, 1, 1);
  if (info != 0) return false;
  // Eigenvectors are the columns, ascending by eigenvalue.
  const std::array<double, 3> e1{S[0], S[1], S[2]}, e2{S[3], S[4], S[5]}, e3{S[6], S[7], S[8]};
  // Dividing by the middle eigenvalue removes the homography's free scale. The ascending order
  // then gives l1 <= 1 <= l3, which keeps the roots below real.
  const double l1 = w[0] / w[1], l3 = w[2] / w[1];
  // Equal eigenvalues (a view without translation) leave the normal
  // undefined; within rounding of each other they only give noise.
  if (!(l3 - l1 > 1e-12)) return false;
  // These weights make G stretch u exactly as much as e2: alpha^2 l3 + beta^2 l1 = 1. For l1 = 0.5
  // and l3 = 1.5 both squares are 0.5, and 0.75 + 0.25 = 1.
  const double alpha = std::sqrt(1.0 - l1) / std::sqrt(l3 - l1);
  const double beta = std::sqrt(l3 - 1.0) / std::sqrt(l3 - l1);
  // One homography fits two planes, which differ in the sign of beta. Only further views can
  // decide between them.
  for (int sign = 0; sign < 2; ++sign) {
    plane_candidate& c = candidates[sign];
    const double b = sign == 0 ? beta : -beta;
    for (int i = 0; i < 3; ++i) c.u[i] = alpha * e3[i] + b * e1[i];
    c.e = e2;
    c.normal = cross(e2, c.u);
    // Turns the normal towards positive depth. u changes sign with it, so that normal = e x u
    // still holds; compute_R relies on this when it takes a x b as the image of the normal.
    if (c.normal[2] < 0.0)
      for (int i = 0; i < 3; ++i) {
        c.normal[i] = -c.normal[i];
        c.u[i] = -c.u[i];
      }
    if (!all_finite(c.normal.data(), 3) || !all_finite(c.u.data(), 3) || !all_finite(c.e.data(), 3))
      return false;
  }
  return true;
}

// Measures how unevenly G stretches the plane across n. The rows crossed with n form a matrix that
// ignores the direction n, so its two larger singular values are the extreme stretches within the
// plane.
double planar_calibration_model::view_cost(const double* G, const std::array<double, 3>& n) {
  // Column-major for LAPACK: the transpose has the same singular values.
  double M[9];
  for (int r = 0; r < 3; ++r) {
    const std::array<double, 3> row{G[3 * r], G[3 * r + 1], G[3 * r + 2]};
    const std::array<double, 3> x = cross(row, n);
    for (int c = 0; c < 3; ++c) M[3 * r + c] = x[c];
  }
  // A NaN cost passes through the sum and loses every "cost < best_cost" test, so the candidate
  // drops out without an error.
  if (!all_finite(M, 9)) return std::numeric_limits<double>::quiet_NaN();
  const int three = 3, one = 1;
  double s[3], unused[1];
  int info = 0;
  dgesvd_("N", "N", &three, &three, M, &three, s, unused, &one, unused, &one, svd_work_.data(),
          &svd_lwork_, &info, 1, 1);
  if (info != 0) throw std::runtime_error(std::string(name_) + "::compute_cost()");
  // Singular values come in descending order, so the result is at least 0, and 0 means equal
  // stretch. Values 1.2 and 1 cost about 0.18. The ratio does not depend on the scale of G.
  return std::log(s[0] / s[1]);
}

// Sums the cost over the views that can judge the candidate. The reference is the identity and the
// far view produced the candidate, so both fit it anyway. With just these two the sum is 0 and the
// first candidate wins. A view callback that returns false makes the cost NaN.
template <class View>
double planar_calibration_model::compute_cost(const std::array<double, 3>& n, std::size_t far,
                                              View view) {
  double cost = 0.0;
  double G[9];
  for (std::size_t i = 0; i < n_; ++i) {
    if (i == reference_ || i == far) continue;
    if (!view(i, G)) return std::numeric_limits<double>::quiet_NaN();
    cost += view_cost(G, n);
  }
  return cost;
}

// Splits G = s (R + t n^T), the form for the plane n.P = 1 with a unit normal. R follows from
// where e, u and the normal go, t from what is left over.
bool planar_calibration_model::compute_R(const double* G, const plane_candidate& c, double* R,
                                         double* t) {
  std::array<double, 3> a = times(G, c.e), b = times(G, c.u);
  // The homography's scale is the geometric mean of the two image lengths: 2 and 8 give 4. For an
  // exact fit both lengths are the same.
  const double s = std::sqrt(norm(a) * norm(b));
  for (int i = 0; i < 3; ++i) {
    a[i] /= s;
    b[i] /= s;
  }
  const std::array<double, 3> d = cross(a, b);
  double R0[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      R0[3 * i + j] = a[i] * c.e[j] + b[i] * c.u[j] + d[i] * c.normal[j];
  // Applied to n, the remainder t n^T gives t itself, as n has length 1.
  for (int i = 0; i < 3; ++i) {
    t[i] = 0.0;
    for (int j = 0; j < 3; ++j) t[i] += (G[3 * i + j] / s - R0[3 * i + j]) * c.normal[j];
  }
  if (!all_finite(R0, 9) || !all_finite(t, 3)) return false;
  try {
    // a and b are only nearly orthonormal when the view fits the plane imperfectly, so R0 still
    // has to be made a true rotation.
    project_rotation3(R0, R, rotation_lwork_, rotation_work_.data());
  } catch (const math::lapack_error&) {
    throw std::runtime_error(std::string(name_) + "::compute_R()");
  }
  return true;
}

// Uses best, so the search must be over. The far view is fitted here like the others. A pose is
// nine rotation entries and then three of translation; the reference keeps the zero translation
// from the constructor.
template <class View>
bool planar_calibration_model::fit_views(View view) {
  for (std::size_t i = 0; i < n_; ++i) {
    double* pose = poses.data() + 12 * i;
    if (i == reference_) {
      for (int k = 0; k < 9; ++k) pose[k] = k % 4 == 0 ? 1.0 : 0.0;
      continue;
    }
    double G[9];
    if (!view(i, G) || !compute_R(G, best, pose, pose + 9)) {
      failed = true;
      return false;
    }
  }
  return true;
}

// For known focal lengths: the relative homographies are used as they are, and only the choice
// between two planes remains.
self_calibration_planar_homography0::self_calibration_planar_homography0(
    std::size_t n, const matrix3* homographies, std::size_t reference, std::size_t far)
    : planar_calibration_model("self_calibration_planar_homography0", n, homographies, reference) {
  if (failed) return;
  plane_candidate candidates[2];
  if (!decompose(relative.data() + 9 * far, candidates)) {
    failed = true;
    return;
  }
  auto view = [&](std::size_t i, double* G) {
    std::copy(relative.begin() + 9 * i, relative.begin() + 9 * (i + 1), G);
    return true;
  };
  for (const plane_candidate& c : candidates) {
    const double cost = compute_cost(c.normal, far, view);
    if (cost < best_cost) {
      best_cost = cost;
      best = c;
    }
  }
  if (best_cost == largest_double) {
    failed = true;
    return;
  }
  fit_views(view);
}

// Searches one focal factor common to all views. Each trial factor rescales every homography on
// both sides, and the factor is kept together with the plane that scored best under it.
self_calibration_planar_homography1::self_calibration_planar_homography1(
    std::size_t n, const matrix3* homographies, std::size_t reference, std::size_t far,
    double lowest, double highest, std::size_t steps)
    : planar_calibration_model("self_calibration_planar_homography1", n, homographies, reference) {
  if (failed) return;
  double chosen = 0.0;
  for (const double k : factor_grid(lowest, highest, steps)) {
    double Gf[9];
    scaled(relative.data() + 9 * far, k, k, Gf);
    plane_candidate candidates[2];
    // A factor under which the far view gives no plane is skipped; the search fails only if none
    // is accepted.
    if (!decompose(Gf, candidates)) continue;
    auto view = [&](std::size_t i, double* G) {
      scaled(relative.data() + 9 * i, k, k, G);
      return true;
    };
    for (const plane_candidate& c : candidates) {
      const double cost = compute_cost(c.normal, far, view);
      if (cost < best_cost) {
        best_cost = cost;
        best = c;
        chosen = k;
      }
    }
  }
  if (best_cost == largest_double) {
    failed = true;
    return;
  }
  factors.assign(1, chosen);
  fit_views([&](std::size_t i, double* G) {
    scaled(relative.data() + 9 * i, chosen, chosen, G);
    return true;
  });
}

// Searches pairs of factors, kr for the reference and kf for the far view, while the other views
// get theirs in closed form from the candidate. With 50 steps this means 2500 decompositions.
self_calibration_planar_homography2::self_calibration_planar_homography2(
    std::size_t n, const matrix3* homographies, std::size_t reference, std::size_t far,
    double lowest, double highest, std::size_t steps)
    : planar_calibration_model("self_calibration_planar_homography2", n, homographies, reference) {
  if (failed) return;
  const std::vector<double> grid = factor_grid(lowest, highest, steps);
  double chosen = 0.0;
  for (const double kr : grid) {
    for (const double kf : grid) {
      double Gf[9];
      scaled(relative.data() + 9 * far, kf, kr, Gf);
      plane_candidate candidates[2];
      if (!decompose(Gf, candidates)) continue;
      for (const plane_candidate& c : candidates) {
        // Each other view by its own factor; a candidate that gives one no
        // factor is abandoned.
        auto view = [&](std::size_t i, double* G) {
          double Ghat[9], ki;
          // The reference's factor goes in first on the right, then the view's own on the left,
          // which together give D(ki)^-1 G D(kr).
          scaled(relative.data() + 9 * i, 1.0, kr, Ghat);
          if (!view_factor(Ghat, c, ki)) return false;
          scaled(Ghat, ki, 1.0, G);
          return true;
        };
        const double cost = compute_cost(c.normal, far, view);
        if (cost < best_cost) {
          best_cost = cost;
          best = c;
          // kf need not be kept, because fit_views works out the far view's factor again with
          // view_factor.
          chosen = kr;
        }
      }
    }
  }
  if (best_cost == largest_double) {
    failed = true;
    return;
  }
  factors.assign(n, 0.0);
  factors[reference] = chosen;
  // The callback also stores each view's factor, so factors is complete only once this has run
  // through.
  fit_views([&](std::size_t i, double* G) {
    double Ghat[9];
    scaled(relative.data() + 9 * i, 1.0, chosen, Ghat);
    if (!view_factor(Ghat, best, factors[i])) return false;
    scaled(Ghat, factors[i], 1.0, G);
    return true;
  });
}

int planar_self_calibration(nview_reconstruction& rec, std::uint32_t intrinsic_mode) {
  const std::size_t n = rec.cameras.size();
  std::vector<matrix3> homographies;
  // The value n means "not found" until the reference frame turns up.
  std::size_t reference = n;
  for (const auto& [frame, camera] : rec.cameras) {
    if (frame == rec.ref0_index) reference = homographies.size();
    homographies.push_back(camera.rotation);
  }
  auto fail = [] {
    log_printf("Self-calibration failed\n");
    return -1;
  };
  if (intrinsic_mode > intrinsic_focal_per_frame || reference == n) return fail();
  // The end of the sequence farther from the reference: of 5 cameras, reference 0 gives 4 and
  // reference 3 gives 0.
  const std::size_t far = reference < n / 2 ? n - 1 : 0;
  // These are multiples of the present focal length, so 1000 is searched from 300 to 5000.
  const double lowest = 0.3, highest = 5.0;
  const std::size_t steps = 50;

  // The model's arrays follow the order in which the homographies were collected, so walking the
  // camera map again with a counter pairs each pose and factor with its camera.
  auto apply = [&](const planar_calibration_model& model) {
    if (model.failed) return fail();
    rec.mode = mode_planar_euclidean;
    std::copy(model.best.normal.begin(), model.best.normal.end(), rec.plane_normal.begin());
    std::size_t i = 0;
    for (auto& entry : rec.cameras) {
      nview_camera& c = entry.second;
      const double* pose = model.poses.data() + 12 * i;
      std::copy(pose, pose + 9, c.rotation.begin());
      std::copy(pose + 9, pose + 12, c.translation.begin());
      if (intrinsic_mode == intrinsic_shared_focal) c.focal *= model.factors[0];
      if (intrinsic_mode == intrinsic_focal_per_frame) c.focal *= model.factors[i];
      ++i;
    }
    if (intrinsic_mode != intrinsic_focal_known) {
      // Plane points are rays of the reference camera, so they shrink as its focal length grows:
      // with k = 2, X = 0.5 becomes 0.25.
      const double k =
          intrinsic_mode == intrinsic_shared_focal ? model.factors[0] : model.factors[reference];
      for (auto& p : rec.points2d) {
        p.first /= k;
        p.second /= k;
      }
    }
    return 0;
  };
  switch (intrinsic_mode) {
    case intrinsic_focal_known:
      return apply(self_calibration_planar_homography0(n, homographies.data(), reference, far));
    case intrinsic_shared_focal:
      return apply(self_calibration_planar_homography1(n, homographies.data(), reference, far,
                                                       lowest, highest, steps));
    // Only the focal per camera is left here, as larger modes were turned away above.
    default:
      return apply(self_calibration_planar_homography2(n, homographies.data(), reference, far,
                                                       lowest, highest, steps));
  }
}

}  // namespace solvix
