/*
 * Fits a plane to 3D points so that outliers count for little, choosing the method by the number
 * of points. From five points on, a search over three-point planes yields a rough plane and a
 * residual scale, the residuals against that plane become weights, and a weighted least-squares
 * refit gives the result. Both least-squares fits end in the same eigenvector step on a 3x3
 * scatter matrix. The weights array serves first as scratch for the search and then holds the real
 * weights, so the two uses must stay in that order.
 */
#include "solvix/math/plane_fitting.h"

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_error.h"
#include "solvix/math/ransac.h"
#include "solvix/math/ransac_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace solvix {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct plane {
  double a, b, c, d;
};

struct point3 {
  double x, y, z;
};

point3 minus(point3 p, point3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
point3 cross(point3 u, point3 v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
double dot(point3 u, point3 v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// The normal from the two edges other than the strictly shortest, d from the
// vertex they share. Not finite when the points are collinear.
plane plane_through(point3 p, point3 q, point3 r) {
  // The edges run round the triangle and sum to zero, so each consecutive pair has the same cross
  // product, direction included. Which pair is used therefore matters only for rounding.
  const point3 e1 = minus(p, q), e2 = minus(q, r), e3 = minus(r, p);
  const double l1 = dot(e1, e1), l2 = dot(e2, e2), l3 = dot(e3, e3);
  point3 normal, vertex;
  // For p = (0,0,0), q = (1,0,0), r = (0,3,0) the squared lengths are 1, 10 and 9, so e1 is left
  // out and e2 x e3 = (0,0,3) gives the normal (0,0,1). A tie for the shortest edge falls through
  // to the last branch.
  if (l2 > l1 && l3 > l1) {
    normal = cross(e2, e3);
    vertex = r;
  } else if (l3 > l2 && l1 > l2) {
    normal = cross(e3, e1);
    vertex = p;
  } else {
    normal = cross(e1, e2);
    vertex = q;
  }
  const double length = std::sqrt(dot(normal, normal));
  return {normal.x / length, normal.y / length, normal.z / length, -dot(normal, vertex) / length};
}

bool finite(const plane& p) {
  return std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) && std::isfinite(p.d);
}

void write(const plane& p, double* a, double* b, double* c, double* d) {
  *a = p.a;
  *b = p.b;
  *c = p.c;
  *d = p.d;
}

// The eigenvector of the smallest eigenvalue of the packed lower scatter
// matrix, d from the weighted sums over the total weight w.
plane smallest_eigenvector_plane(double packed[6], double sx, double sy, double sz, double w,
                                 const char* failure) {
  // The Fortran interface takes its arguments by address, hence a variable for the order. The call
  // also overwrites packed.
  const int three = 3;
  double eigenvalues[3], vectors[9], work[9];
  int info = 0;
  dspev_("V", "L", &three, packed, eigenvalues, vectors, &three, work, &info, 1, 1);
  if (info != 0) throw math::lapack_error(failure);
  // dspev returns eigenvalues in ascending order with orthonormal eigenvectors in columns, so the
  // first column is the unit normal of least scatter. The d below then puts the plane through the
  // weighted centroid.
  const double a = vectors[0], b = vectors[1], c = vectors[2];
  return {a, b, c, -(a * sx + b * sy + c * sz) / w};
}

plane plane_fitting_ls(const double* x, const double* y, const double* z) {
  double sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  // The count is fixed here and in the divisor 4 below, so this fit serves exactly four points.
  for (int i = 0; i < 4; ++i) {
    sx += x[i], sy += y[i], sz += z[i];
    sxx += x[i] * x[i], sxy += x[i] * y[i], sxz += x[i] * z[i];
    syy += y[i] * y[i], syz += y[i] * z[i], szz += z[i] * z[i];
  }
  // Subtracting sx * sy / 4 gives the scatter about the centroid without a second pass: x = 0, 0,
  // 2, 2 has sxx = 8 and sx = 4, hence 8 - 16 / 4 = 4. The order xx, xy, xz, yy, yz, zz is the
  // lower triangle packed by columns, as "L" expects.
  double packed[6] = {sxx - sx * sx / 4, sxy - sx * sy / 4, sxz - sx * sz / 4,
                      syy - sy * sy / 4, syz - sy * sz / 4, szz - sz * sz / 4};
  return smallest_eigenvector_plane(packed, sx, sy, sz, 4.0, "dspev: plane_fitting_ls()");
}

plane plane_fitting_wls(std::uint64_t n, const double* x, const double* y, const double* z,
                        const double* w) {
  double W = 0, sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    W += w[i];
    sx += w[i] * x[i], sy += w[i] * y[i], sz += w[i] * z[i];
    sxx += w[i] * x[i] * x[i], sxy += w[i] * x[i] * y[i], sxz += w[i] * x[i] * z[i];
    syy += w[i] * y[i] * y[i], syz += w[i] * y[i] * z[i], szz += w[i] * z[i] * z[i];
  }
  // The same centring with the total weight in place of the count; W divides every entry, so the
  // weights must not sum to zero.
  double packed[6] = {sxx - sx * sx / W, sxy - sx * sy / W, sxz - sx * sz / W,
                      syy - sy * sy / W, syz - sy * sz / W, szz - sz * sz / W};
  return smallest_eigenvector_plane(packed, sx, sy, sz, W, "dspev: plane_fitting_wls()");
}

}  // namespace

double plane_fitting_lmeds(double* a, double* b, double* c, double* d, std::uint64_t n,
                           const double* x, const double* y, const double* z, std::uint64_t k,
                           std::uint64_t max_trials, double* scratch, std::mt19937& rng) {
  bool random_mode = false;
  const std::uint64_t subsets = ransac_detail::subset_count_up_to(n, 3, max_trials, random_mode);
  const std::uint64_t trials = random_mode ? max_trials : subsets;
  std::uint64_t idx[3] = {0, 1, 2};
  plane best{nan, nan, nan, nan};
  double best_score = nan;
  for (std::uint64_t t = 0; t < trials; ++t) {
    // The initial idx is already the first subset, so enumeration steps only from the second trial
    // on. Five points have 10 subsets: max_trials = 10 enumerates them, 9 switches to random
    // samples.
    if (random_mode)
      random_sample(0, n, idx, 3, rng);
    else if (t > 0)
      next_combination(3, idx, n);
    const plane p = plane_through({x[idx[0]], y[idx[0]], z[idx[0]]},
                                  {x[idx[1]], y[idx[1]], z[idx[1]]},
                                  {x[idx[2]], y[idx[2]], z[idx[2]]});
    if (!finite(p)) continue;  // collinear or coincident sample
    for (std::uint64_t i = 0; i < n; ++i) {
      const double r = p.a * x[i] + p.b * y[i] + p.c * z[i] + p.d;
      const double r2 = r * r;
      // NaN would break the ordering nth_element relies on; as infinity it simply ranks last.
      scratch[i] = std::isnan(r2) ? std::numeric_limits<double>::infinity() : r2;
    }
    // Reorders scratch, so its entries no longer match the point indices afterwards. k must be
    // below n.
    std::nth_element(scratch, scratch + k, scratch + n);
    const double score = scratch[k];
    // Comparisons with NaN are false, so the first scored plane has to get in through the isnan
    // test.
    if (std::isnan(best_score) || score < best_score) {
      best = p;
      best_score = score;
    }
  }
  write(best, a, b, c, d);
  return best_score;
}

void plane_fitting_robust(double* a, double* b, double* c, double* d, std::uint64_t n,
                          const double* x, const double* y, const double* z,
                          std::uint64_t max_trials, double* weights, std::mt19937& rng) {
  if (n < 3) {
    write({nan, nan, nan, nan}, a, b, c, d);
    return;
  }
  if (n == 3) {
    write(plane_through({x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}), a, b, c, d);
    return;
  }
  if (n == 4) {
    write(plane_fitting_ls(x, y, z), a, b, c, d);
    return;
  }
  // A sampled plane passes through its own three points, whose residuals are about zero, so the
  // 0-based rank must be at least 3 to measure any other point. n / 2 gives 3 for n = 6 but only 2
  // for n = 5.
  const std::uint64_t k = n == 5 ? 3 : n / 2;
  double pa, pb, pc, pd;
  const double score = plane_fitting_lmeds(&pa, &pb, &pc, &pd, n, x, y, z, k, max_trials, weights, rng);
  if (std::isnan(score)) {
    // No three of the points span a plane.
    std::fill(weights, weights + n, 0.0);
    write({nan, nan, nan, nan}, a, b, c, d);
    return;
  }
  // The score is a squared residual; its root is a distance comparable with r.
  const double sigma = std::sqrt(score);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double r = std::fabs(pa * x[i] + pb * y[i] + pc * z[i] + pd);
    // With sigma = 0.1, a residual of 0.4 gets weight 0.25. Testing sigma >= r first also keeps 0
    // / 0 out when both are zero.
    weights[i] = sigma >= r ? 1.0 : sigma / r;
  }
  write(plane_fitting_wls(n, x, y, z, weights), a, b, c, d);
}

}  // namespace solvix
