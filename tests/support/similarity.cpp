/*
 * Measures how far estimated cameras lie from the true ones once the free choice of world frame is
 * taken out. Both public comparisons pair the cameras and pass the pairs on; a transform is fitted
 * first, then errors are taken per camera and gathered into maxima and root mean squares.
 * Positions use the fitted transform, while orientations use a common rotation of their own.
 */
#include "tests/support/similarity.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <Eigen/Geometry>
#include <Eigen/SVD>

namespace vistrel::support {
namespace {

// Borrows both cameras, so the caller's containers must outlive the comparison.
struct Matched {
  int frame;
  const PinholeCamera* estimated;
  const PinholeCamera* truth;
};

// Centres whose second principal spread is below this share of the first lie on a line.
constexpr double kCollinear = 1e-6;

Eigen::Matrix3Xd centres(const std::vector<Matched>& m, bool use_truth) {
  Eigen::Matrix3Xd out(3, static_cast<Eigen::Index>(m.size()));
  for (std::size_t i = 0; i < m.size(); ++i) out.col(static_cast<Eigen::Index>(i)) = (use_truth ? m[i].truth : m[i].estimated)->C;
  return out;
}

// Returns, largest first, the root of the summed squared deviations along each principal axis, not
// divided by the number of points. Centres at x = 0, 1, 2 deviate by -1, 0, 1 and give (1.414, 0,
// 0).
Eigen::Vector3d principal_spread(const Eigen::Matrix3Xd& points) {
  const Eigen::Matrix3Xd centred = points.colwise() - points.rowwise().mean();
  const Eigen::Matrix3d scatter = centred * centred.transpose();
  return Eigen::JacobiSVD<Eigen::Matrix3d>(scatter).singularValues().cwiseSqrt();
}

void set_from_umeyama(const Eigen::Matrix4d& T, SimilarityComparison& out) {
  const Eigen::Matrix3d sR = T.topLeftCorner<3, 3>();
  // The block is scale times rotation, whose determinant is the scale cubed: 8 means a scale of 2.
  out.scale = std::cbrt(sR.determinant());
  out.rotation = sR / out.scale;
  out.translation = T.topRightCorner<3, 1>();
}

// The rotation Q maximising sum trace(R_true^T R_est Q^T), so R_est Q^T fits R_true.
Eigen::Matrix3d mean_rotation_offset(const std::vector<Matched>& m) {
  // With perfect data R_est = R_true Q, so each product is already Q. With errors the sum is no
  // longer a rotation, and the SVD finds the one that fits it best.
  Eigen::Matrix3d M = Eigen::Matrix3d::Zero();
  for (const Matched& c : m) M += c.truth->R.transpose() * c.estimated->R;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
  // Without the sign the result could be a reflection. The flip goes to the last axis, which has
  // the smallest singular value and so costs the fit least.
  D(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
  return svd.matrixU() * D * svd.matrixV().transpose();
}

void align(const std::vector<Matched>& m, Alignment alignment, SimilarityComparison& out) {
  const Eigen::Matrix3Xd src = centres(m, false), dst = centres(m, true);
  const Eigen::Vector3d spread_src = principal_spread(src), spread_dst = principal_spread(dst);
  // A single camera, or centres that coincide on either side, give no scale to fit, so they take
  // the tripod branch whatever alignment was asked for.
  const bool moving = m.size() >= 2 && spread_src(0) > 0.0 && spread_dst(0) > 0.0;
  if (alignment == Alignment::rotation_only || !moving) {
    out.scale = 1.0;
    out.rotation = mean_rotation_offset(m);
    // Maps the mean estimated centre onto the mean true one.
    out.translation = dst.rowwise().mean() - out.rotation * src.rowwise().mean();
    return;
  }
  set_from_umeyama(Eigen::umeyama(src, dst, true), out);
  // Two centres are on a line by nature. Either side being straight is enough, since the turn
  // about the line is then undetermined.
  const bool collinear = m.size() < 3 || spread_dst(1) <= kCollinear * spread_dst(0) ||
                         spread_src(1) <= kCollinear * spread_src(0);
  if (!collinear) return;
  // Add a point ahead, right and below each camera, at the scale of the path,
  // so the camera rotations fix the roll about the line.
  const double lt = spread_dst(0) / std::sqrt(static_cast<double>(m.size()));
  // The same length in estimated units, using the scale of the first fit, which a line does
  // determine: with lt = 1 and a scale of 2, le is 0.5. Unequal lengths would pull the second
  // fit's scale off.
  const double le = lt / out.scale;
  const auto n = static_cast<Eigen::Index>(m.size());
  Eigen::Matrix3Xd src4(3, 4 * n), dst4(3, 4 * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const Matched& c = m[static_cast<std::size_t>(i)];
    src4.col(4 * i) = c.estimated->C;
    dst4.col(4 * i) = c.truth->C;
    // The rows of a world-to-camera rotation are the camera's axes in world coordinates, so these
    // points carry its orientation into the fit.
    for (int k = 0; k < 3; ++k) {
      src4.col(4 * i + 1 + k) = c.estimated->C + le * c.estimated->R.row(k).transpose();
      dst4.col(4 * i + 1 + k) = c.truth->C + lt * c.truth->R.row(k).transpose();
    }
  }
  set_from_umeyama(Eigen::umeyama(src4, dst4, true), out);
}

SimilarityComparison compare(const std::vector<Matched>& m, Alignment alignment) {
  SimilarityComparison out;
  // With nothing to compare, the identity transform and zero errors are returned; the means below
  // would divide by zero.
  if (m.empty()) return out;
  align(m, alignment, out);
  out.orientation = alignment == Alignment::rotation_only ? out.rotation : mean_rotation_offset(m);
  double sc = 0.0, sr = 0.0, sf = 0.0;
  for (const Matched& c : m) {
    CameraError e;
    e.frame = c.frame;
    const Eigen::Vector3d C = out.scale * out.rotation * c.estimated->C + out.translation;
    const Eigen::Matrix3d R = c.estimated->R * out.orientation.transpose();
    e.centre = (C - c.truth->C).norm();
    e.rotation_degrees = rotation_angle_between(R, c.truth->R) * 180.0 / std::numbers::pi;
    // Relative to the true focal length, which must not be zero.
    e.focal_relative = std::abs(c.estimated->f - c.truth->f) / c.truth->f;
    out.max_centre = std::max(out.max_centre, e.centre);
    out.max_rotation_degrees = std::max(out.max_rotation_degrees, e.rotation_degrees);
    out.max_focal_relative = std::max(out.max_focal_relative, e.focal_relative);
    sc += e.centre * e.centre;
    sr += e.rotation_degrees * e.rotation_degrees;
    sf += e.focal_relative * e.focal_relative;
    out.cameras.push_back(e);
  }
  const auto n = static_cast<double>(m.size());
  out.rms_centre = std::sqrt(sc / n);
  out.rms_rotation_degrees = std::sqrt(sr / n);
  out.rms_focal_relative = std::sqrt(sf / n);
  return out;
}

}  // namespace

SimilarityComparison compare_similarity(const std::map<int, PinholeCamera>& estimated,
                                        std::span<const PinholeCamera> truth, Alignment alignment) {
  std::vector<Matched> m;
  // Negative frames are left out as well as those past the end. The map runs in ascending order,
  // which puts the errors in frame order.
  for (const auto& [frame, cam] : estimated)
    if (frame >= 0 && static_cast<std::size_t>(frame) < truth.size())
      m.push_back({frame, &cam, &truth[static_cast<std::size_t>(frame)]});
  return compare(m, alignment);
}

SimilarityComparison compare_similarity(std::span<const PinholeCamera> estimated,
                                        std::span<const PinholeCamera> truth, Alignment alignment) {
  // Pairing by position needs equal lengths; unlike the map form, nothing is skipped here.
  if (estimated.size() != truth.size()) throw std::invalid_argument("compare_similarity: sequences differ in length");
  std::vector<Matched> m;
  for (std::size_t i = 0; i < truth.size(); ++i) m.push_back({static_cast<int>(i), &estimated[i], &truth[i]});
  return compare(m, alignment);
}

// Tries each pair, because a path that turns back can be widest between cameras other than its
// ends. The work grows with the square of the count; no cameras or a single one give 0.
double path_extent(std::span<const PinholeCamera> cameras) {
  double extent = 0.0;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    for (std::size_t j = i + 1; j < cameras.size(); ++j) extent = std::max(extent, (cameras[i].C - cameras[j].C).norm());
  }
  return extent;
}

}  // namespace vistrel::support
