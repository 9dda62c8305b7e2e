#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "tests/support/pinhole_camera.h"

namespace vistrel::support {

// Gross outliers are placed at least this many thresholds from where the
// true geometry wants them, so no sensible threshold takes them as inliers.
inline constexpr double kOutlierThresholds = 5.0;

struct CalibratedPairRecipe {
  int points = 100;
  int width = 1920;
  int height = 1080;
  double focal1 = 1200.0;   // pixels
  double aspect1 = 1.0;
  double focal2 = 1000.0;
  double aspect2 = 0.9;     // the second view has non-square pixels
  double rotation_degrees = 15.0;  // angle of R about a random axis
  double depth_min = 2.0;   // point depths in the first view (baseline 1)
  double depth_max = 10.0;
  bool planar = false;      // all points on one plane n^T X = d of the first view
  double noise_sigma = 0.0;        // pixels, both views
  double outlier_fraction = 0.0;   // share of points made gross outliers
  double outlier_threshold_px = 1.0;  // outliers are >= 5 of these off their epipolar line
  std::uint64_t seed = 5489;
};

// Two calibrated views: the first is [I|0], the second [R|t] with |t| = 1.
// x2^T F x1 = 0 on pixels; E = [t]x R on normalised coordinates.
struct CalibratedPair {
  CalibratedPairRecipe pair_recipe;
  PinholeCamera view1, view2;
  Eigen::Matrix3d K1, K2;
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
  Eigen::Matrix3d E;   // unit Frobenius norm
  Eigen::Matrix3d F;   // K2^-T E K1^-1, unit Frobenius norm
  Eigen::Vector3d plane_normal = Eigen::Vector3d::Zero();  // planar: n^T X = plane_distance
  double plane_distance = 0.0;
  Eigen::Matrix3d H = Eigen::Matrix3d::Zero();  // planar: x2 ~ H x1 on pixels
  std::vector<Eigen::Vector3d> points;  // world = first camera frame
  std::vector<Eigen::Vector2d> x1, x2;  // observed pixels (noise, outliers)
  std::vector<bool> outlier;            // per correspondence
  std::vector<int> outlier_indices;     // ascending
};

CalibratedPair make_calibrated_pair(const CalibratedPairRecipe& pair_recipe = {});

struct TripodPairRecipe {
  int points = 100;
  int width = 1920;
  int height = 1080;
  double focal1 = 1000.0;
  double focal2 = 1200.0;
  double rotation_degrees = 10.0;
  double noise_sigma = 0.0;
  double outlier_fraction = 0.0;
  double outlier_threshold_px = 1.0;  // outliers are >= 5 of these off H x1 (and x1 off H^-1 x2)
  std::uint64_t seed = 5489;
};

// Two views from one centre: X_c2 = R X_c1. x2 ~ H x1 with H = K2 R K1^-1.
struct TripodPair {
  TripodPairRecipe pair_recipe;
  PinholeCamera view1, view2;
  Eigen::Matrix3d K1, K2;
  Eigen::Matrix3d R;
  Eigen::Matrix3d H;
  std::vector<Eigen::Vector3d> rays;    // unit directions in the first camera frame
  std::vector<Eigen::Vector2d> x1, x2;
  std::vector<bool> outlier;
  std::vector<int> outlier_indices;
};

TripodPair make_tripod_pair(const TripodPairRecipe& pair_recipe = {});

// Sampson distance in pixels of a correspondence to F (x2^T F x1 = 0).
double sampson_distance(const Eigen::Matrix3d& F, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2);
// Pixel distance of x2 from the epipolar line F x1.
double epipolar_distance(const Eigen::Matrix3d& F, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2);
// H x mapped back to pixels.
Eigen::Vector2d transfer(const Eigen::Matrix3d& H, const Eigen::Vector2d& x);

// An nx x ny grid of points `spacing` apart in the plane z = origin.z, from origin.
std::vector<Eigen::Vector3d> grid_points(int nx, int ny, double spacing,
                                         const Eigen::Vector3d& origin = Eigen::Vector3d::Zero());

}  // namespace vistrel::support
