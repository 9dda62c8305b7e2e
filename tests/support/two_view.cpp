/*
 * Builds synthetic image pairs with known geometry from a recipe and a seed. Both builders check
 * the recipe, set up cameras and matrices, sample pixels of the first view until enough of them
 * also land inside the second, then project, add noise and replace the second pixel of the chosen
 * outliers. One generator feeds all these steps in sequence, so adding or moving a draw changes
 * the numbers that follow. The calibrated pair has a baseline and judges outliers by Sampson
 * distance to F; the tripod pair has none and judges them by its homography in both directions.
 */
#include "tests/support/two_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "tests/support/random.h"

namespace vistrel::support {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kMargin = 0.02;  // keep points this share of the image inside its border

Eigen::Vector3d random_unit(Random& rng) {
  Eigen::Vector3d v;
  // Redraws while the vector is too short to be normalised reliably.
  do {
    v = Eigen::Vector3d(rng.normal(), rng.normal(), rng.normal());
  } while (v.norm() < 1e-9);
  return v.normalized();
}

PinholeCamera make_view(double f, double aspect, int width, int height) {
  PinholeCamera cam;
  cam.f = f;
  cam.aspect = aspect;
  cam.cx = 0.5 * width;
  cam.cy = 0.5 * height;
  return cam;
}

// Lower bounds are inclusive and upper ones exclusive: for a width of 1920, x must lie in [38.4,
// 1881.6).
bool well_inside(const Eigen::Vector2d& p, int width, int height) {
  return p.x() >= kMargin * width && p.y() >= kMargin * height && p.x() < (1.0 - kMargin) * width &&
         p.y() < (1.0 - kMargin) * height;
}

Eigen::Vector2d random_pixel(Random& rng, int width, int height) {
  // A braced list is evaluated left to right, so x is drawn before y.
  return {rng.uniform(kMargin, 1.0 - kMargin) * width, rng.uniform(kMargin, 1.0 - kMargin) * height};
}

Eigen::Vector2d noisy(const Eigen::Vector2d& p, double sigma, Random& rng) {
  // Two statements fix the order of the draws; as constructor arguments they could be evaluated in
  // either order.
  const double nx = rng.normal(0.0, sigma);
  const double ny = rng.normal(0.0, sigma);
  return p + Eigen::Vector2d(nx, ny);
}

// round(fraction * n) distinct indices, ascending.
std::vector<int> pick_outliers(int n, double fraction, Random& rng) {
  // lround takes halves away from zero: n = 10 with fraction 0.25 gives 2.5, hence 3 indices.
  const int count = static_cast<int>(std::lround(fraction * n));
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  // A partial Fisher-Yates shuffle: step i swaps a random entry of [i, n) into place i, so the
  // first count entries are distinct without any rejection.
  for (int i = 0; i < count; ++i) {
    const auto j = static_cast<std::size_t>(i) + rng.below(static_cast<std::uint64_t>(n - i));
    std::swap(order[static_cast<std::size_t>(i)], order[j]);
  }
  std::vector<int> picked(order.begin(), order.begin() + count);
  std::sort(picked.begin(), picked.end());
  return picked;
}

// Comparisons on doubles are written negated so that NaN fails them too. When several checks fail,
// the message names the last one. The range of fraction also keeps the count in pick_outliers
// between 0 and n.
void check_common(int points, int width, int height, double sigma, double fraction, double threshold) {
  std::string why;
  if (points < 0) why = "points must not be negative";
  if (width < 1 || height < 1) why = "image size must be positive";
  if (!(sigma >= 0.0)) why = "noise_sigma must not be negative";
  if (!(fraction >= 0.0 && fraction <= 1.0)) why = "outlier_fraction must lie in [0, 1]";
  if (!(threshold > 0.0)) why = "outlier_threshold_px must be positive";
  if (!why.empty()) throw std::invalid_argument("two-view scene: " + why);
}

// Draws replacement second-view pixels until `far_enough` accepts one.
template <class FarEnough>
Eigen::Vector2d draw_outlier(Random& rng, int width, int height, FarEnough far_enough) {
  // The cap turns a distance that the image cannot accommodate into an exception instead of an
  // endless loop.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const Eigen::Vector2d p = random_pixel(rng, width, height);
    if (far_enough(p)) return p;
  }
  throw std::runtime_error("two-view scene: cannot place a gross outlier; lower outlier_threshold_px");
}

}  // namespace

// Divides the algebraic error by the length of its gradient over all four pixel coordinates, so
// the scale of F cancels. The denominator holds the one of epipolar_distance plus a further
// square, so this distance is never the larger of the two.
double sampson_distance(const Eigen::Matrix3d& F, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2) {
  const Eigen::Vector3d p1 = x1.homogeneous(), p2 = x2.homogeneous();
  const Eigen::Vector3d l2 = F * p1, l1 = F.transpose() * p2;
  const double e = p2.dot(l2);
  return std::abs(e) / std::sqrt(l2.head<2>().squaredNorm() + l1.head<2>().squaredNorm());
}

double epipolar_distance(const Eigen::Matrix3d& F, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2) {
  const Eigen::Vector3d l2 = F * x1.homogeneous();
  return std::abs(x2.homogeneous().dot(l2)) / l2.head<2>().norm();
}

Eigen::Vector2d transfer(const Eigen::Matrix3d& H, const Eigen::Vector2d& x) {
  // The division by the third coordinate makes the scale of H irrelevant.
  return (H * x.homogeneous()).hnormalized();
}

CalibratedPair make_calibrated_pair(const CalibratedPairRecipe& pair_recipe) {
  check_common(pair_recipe.points, pair_recipe.width, pair_recipe.height, pair_recipe.noise_sigma, pair_recipe.outlier_fraction, pair_recipe.outlier_threshold_px);
  if (!(pair_recipe.depth_min > 0.0 && pair_recipe.depth_max > pair_recipe.depth_min))
    throw std::invalid_argument("two-view scene: depths must satisfy 0 < min < max");
  Random rng(pair_recipe.seed);
  CalibratedPair pair;
  pair.pair_recipe = pair_recipe;
  pair.view1 = make_view(pair_recipe.focal1, pair_recipe.aspect1, pair_recipe.width, pair_recipe.height);
  pair.view2 = make_view(pair_recipe.focal2, pair_recipe.aspect2, pair_recipe.width, pair_recipe.height);
  pair.R = axis_angle(random_unit(rng), pair_recipe.rotation_degrees * kDegree);
  pair.t = random_unit(rng);
  pair.view2.R = pair.R;
  // Chosen so that R (X - C) equals R X + t.
  pair.view2.C = -pair.R.transpose() * pair.t;
  pair.K1 = pair.view1.K();
  pair.K2 = pair.view2.K();
  // On a matrix, normalized() divides by the Frobenius norm; this fixes the free scale of E, and
  // of F below.
  pair.E = (skew(pair.t) * pair.R).normalized();
  pair.F = (pair.K2.inverse().transpose() * pair.E * pair.K1.inverse()).normalized();
  if (pair_recipe.planar) {
    // A plane facing the first camera, tilted up to 40 degrees, through the middle depth.
    const Eigen::Vector3d tilt_axis(rng.normal(), rng.normal(), 0.0);
    // The axis has no z component, so the normal leaves the z axis by exactly the drawn angle.
    // UnitX steps in when the drawn axis is nearly zero.
    const Eigen::Matrix3d tilt = axis_angle(tilt_axis.norm() > 1e-9 ? tilt_axis : Eigen::Vector3d::UnitX(),
                                            rng.uniform(0.0, 40.0) * kDegree);
    pair.plane_normal = tilt * Eigen::Vector3d::UnitZ();
    // Measured along the normal, not along z: the default depths give 6, and a plane tilted by 40
    // degrees then meets the z axis at 6 / cos 40, about 7.8.
    pair.plane_distance = 0.5 * (pair_recipe.depth_min + pair_recipe.depth_max);
    // On the plane n^T X / d = 1, so R X + t can be written (R + t n^T / d) X, a single matrix for
    // all its points.
    pair.H = pair.K2 * (pair.R + pair.t * pair.plane_normal.transpose() / pair.plane_distance) * pair.K1.inverse();
  }

  // The budget grows with the request: 100 points allow 101000 attempts before the geometry is
  // declared impossible.
  const long max_attempts = 1000L * pair_recipe.points + 1000;
  for (long attempt = 0; static_cast<int>(pair.points.size()) < pair_recipe.points; ++attempt) {
    if (attempt == max_attempts) throw std::runtime_error("two-view scene: cannot place points in both views");
    const Eigen::Vector3d ray = pair.view1.ray(random_pixel(rng, pair_recipe.width, pair_recipe.height));
    // Drawn ahead of the planar choice, so an attempt takes the same draws in both kinds of scene.
    const double depth = rng.uniform(pair_recipe.depth_min, pair_recipe.depth_max);
    // A planar point is where the ray meets the plane; otherwise the ray is stretched until its z
    // equals the drawn depth.
    const Eigen::Vector3d X =
        pair_recipe.planar ? Eigen::Vector3d(ray * (pair.plane_distance / pair.plane_normal.dot(ray))) : Eigen::Vector3d(ray * (depth / ray.z()));
    // A ray can meet a tilted plane behind the camera or very far away, hence the sign test and
    // the limit of 3 depth_max, 30 by default. The depth in the second view is tested before
    // projecting, since a point behind a camera can still project into the image.
    if (!(X.z() > 0.0) || X.z() > 3.0 * pair_recipe.depth_max || pair.view2.to_camera(X).z() <= 0.1) continue;
    if (!well_inside(pair.view2.project(X), pair_recipe.width, pair_recipe.height)) continue;
    pair.points.push_back(X);
  }
  // Noise is drawn after the last point is accepted, so the same seed gives the same points
  // whatever noise_sigma is.
  for (const Eigen::Vector3d& X : pair.points) {
    pair.x1.push_back(noisy(pair.view1.project(X), pair_recipe.noise_sigma, rng));
    pair.x2.push_back(noisy(pair.view2.project(X), pair_recipe.noise_sigma, rng));
  }
  pair.outlier.assign(pair.points.size(), false);
  pair.outlier_indices = pick_outliers(pair_recipe.points, pair_recipe.outlier_fraction, rng);
  const double far = kOutlierThresholds * pair_recipe.outlier_threshold_px;
  for (const int i : pair.outlier_indices) {
    const auto k = static_cast<std::size_t>(i);
    pair.x2[k] = draw_outlier(rng, pair_recipe.width, pair_recipe.height,
                              [&](const Eigen::Vector2d& p) { return sampson_distance(pair.F, pair.x1[k], p) >= far; });
    pair.outlier[k] = true;
  }
  return pair;
}

TripodPair make_tripod_pair(const TripodPairRecipe& pair_recipe) {
  check_common(pair_recipe.points, pair_recipe.width, pair_recipe.height, pair_recipe.noise_sigma, pair_recipe.outlier_fraction, pair_recipe.outlier_threshold_px);
  Random rng(pair_recipe.seed);
  TripodPair pair;
  pair.pair_recipe = pair_recipe;
  pair.view1 = make_view(pair_recipe.focal1, 1.0, pair_recipe.width, pair_recipe.height);
  pair.view2 = make_view(pair_recipe.focal2, 1.0, pair_recipe.width, pair_recipe.height);
  pair.R = axis_angle(random_unit(rng), pair_recipe.rotation_degrees * kDegree);
  // C is not touched here, so both views keep the same one and depth has no effect on where a ray
  // lands.
  pair.view2.R = pair.R;
  pair.K1 = pair.view1.K();
  pair.K2 = pair.view2.K();
  pair.H = pair.K2 * pair.R * pair.K1.inverse();

  const long max_attempts = 1000L * pair_recipe.points + 1000;
  for (long attempt = 0; static_cast<int>(pair.rays.size()) < pair_recipe.points; ++attempt) {
    if (attempt == max_attempts) throw std::runtime_error("two-view scene: cannot place rays in both views");
    const Eigen::Vector3d ray = pair.view1.ray(random_pixel(rng, pair_recipe.width, pair_recipe.height));
    // As with points, the direction must lie in front of the second view before its projection
    // means anything.
    if ((pair.R * ray).z() <= 0.05) continue;
    if (!well_inside(pair.view2.project(ray), pair_recipe.width, pair_recipe.height)) continue;
    pair.rays.push_back(ray);
  }
  for (const Eigen::Vector3d& d : pair.rays) {
    // A direction can be projected like a point because the shared centre is the origin and its
    // length cancels.
    pair.x1.push_back(noisy(pair.view1.project(d), pair_recipe.noise_sigma, rng));
    pair.x2.push_back(noisy(pair.view2.project(d), pair_recipe.noise_sigma, rng));
  }
  pair.outlier.assign(pair.rays.size(), false);
  pair.outlier_indices = pick_outliers(pair_recipe.points, pair_recipe.outlier_fraction, rng);
  const double far = kOutlierThresholds * pair_recipe.outlier_threshold_px;
  const Eigen::Matrix3d Hinv = pair.H.inverse();
  for (const int i : pair.outlier_indices) {
    const auto k = static_cast<std::size_t>(i);
    pair.x2[k] = draw_outlier(rng, pair_recipe.width, pair_recipe.height, [&](const Eigen::Vector2d& p) {
      // Both directions are needed because the focal lengths differ: with 1000 and 1200, 12 pixels
      // in the second view are only about 10 in the first near the image centre.
      return (p - transfer(pair.H, pair.x1[k])).norm() >= far && (pair.x1[k] - transfer(Hinv, p)).norm() >= far;
    });
    pair.outlier[k] = true;
  }
  return pair;
}

std::vector<Eigen::Vector3d> grid_points(int nx, int ny, double spacing, const Eigen::Vector3d& origin) {
  std::vector<Eigen::Vector3d> grid;
  // Negative counts are clamped to zero and give an empty grid. Point (i, j) sits at index j * nx
  // + i.
  for (int j = 0; j < std::max(ny, 0); ++j)
    for (int i = 0; i < std::max(nx, 0); ++i) grid.push_back(origin + Eigen::Vector3d(i * spacing, j * spacing, 0.0));
  return grid;
}

}  // namespace vistrel::support
