/*
 * Moves a reconstruction into another projective frame, compares two states bit by bit and looks
 * for broken invariants. The comparison goes through memcmp helpers applied to single fields and
 * whole vectors. The invariant check stops at the first broken rule and returns its text, so its
 * tests are ordered with the ones others depend on first.
 */
#include "tests/support/reconstruction_checks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <Eigen/Dense>

namespace vistrel::support {

// Projections stay the same because (P H)(H^-1 X) = P X. H must be invertible. Afterwards the
// rotation field holds a general 3x3 block that need not be orthonormal, and the intrinsics are
// left as they were.
void projective_warp(solvix::nview_reconstruction& r, const Eigen::Matrix4d& H) {
  for (auto& [frame, camera] : r.cameras) {
    Eigen::Matrix<double, 3, 4> P;
    for (int i = 0; i < 3; ++i) {
      // The rotation is stored row by row: element (1, 2) is at index 5.
      for (int j = 0; j < 3; ++j) P(i, j) = camera.rotation[3 * i + j];
      P(i, 3) = camera.translation[i];
    }
    const Eigen::Matrix<double, 3, 4> Q = P * H;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) camera.rotation[3 * i + j] = Q(i, j);
      camera.translation[i] = Q(i, 3);
    }
  }
  const Eigen::Matrix4d inverse = H.inverse();
  for (auto& X : r.points3d) {
    const Eigen::Vector4d Y = inverse * Eigen::Vector4d(X[0], X[1], X[2], 1.0);
    // With H = diag(1, 1, 1, 2) the point (1, 2, 3) becomes (1, 2, 3, 0.5) and then (2, 4, 6),
    // while camera translations double to match. H must not send a point to a zero fourth
    // coordinate, which has no finite result.
    X = {Y(0) / Y(3), Y(1) / Y(3), Y(2) / Y(3)};
  }
}

namespace {

template <class T>
bool ascending(const std::vector<T>& v) {
  // Equal neighbours count as sorted, so a repeated track number passes.
  return std::is_sorted(v.begin(), v.end());
}

bool shares_a_track(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  std::vector<std::uint64_t> common;
  // The intersection is only meaningful when both inputs are sorted.
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  return !common.empty();
}

template <class T>
bool same_bytes(const T& a, const T& b) {
  // Bytes are compared instead of values, so 0.0 and -0.0 differ and a NaN equals a NaN with the
  // same bits.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool same_vector(const std::vector<T>& a, const std::vector<T>& b) {
  // An empty vector may have a null data pointer, which memcmp must not be given even for zero
  // bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Compared member by member, so padding between the members cannot make equal cameras look
// different.
bool same_camera(const solvix::nview_camera& a, const solvix::nview_camera& b) {
  return a.kind == b.kind && same_bytes(a.focal, b.focal) && same_bytes(a.cx, b.cx) &&
         same_bytes(a.cy, b.cy) && same_bytes(a.aspect, b.aspect) &&
         same_bytes(a.rotation, b.rotation) && same_bytes(a.translation, b.translation);
}

}  // namespace

bool bit_identical(const solvix::nview_reconstruction& a, const solvix::nview_reconstruction& b) {
  if (a.mode != b.mode || a.ref0_index != b.ref0_index || a.ref1_index != b.ref1_index ||
      !same_bytes(a.ref0_focal_factor, b.ref0_focal_factor) ||
      !same_bytes(a.ref1_focal_factor, b.ref1_focal_factor) ||
      !same_bytes(a.plane_normal, b.plane_normal))
    return false;
  if (a.cameras.size() != b.cameras.size()) return false;
  // The sizes are known to be equal here, so j needs no end test of its own.
  for (auto i = a.cameras.begin(), j = b.cameras.begin(); i != a.cameras.end(); ++i, ++j)
    if (i->first != j->first || !same_camera(i->second, j->second)) return false;
  return same_vector(a.points2d, b.points2d) && same_vector(a.points2d_tracks, b.points2d_tracks) &&
         same_vector(a.removed2d_tracks, b.removed2d_tracks) &&
         same_vector(a.removed2d_reasons, b.removed2d_reasons) &&
         same_vector(a.points3d, b.points3d) && same_vector(a.points3d_tracks, b.points3d_tracks) &&
         same_vector(a.removed3d_tracks, b.removed3d_tracks) &&
         same_vector(a.removed3d_reasons, b.removed3d_reasons);
}

std::string invariant_violation(const solvix::nview_reconstruction& r) {
  if (r.points3d.size() != r.points3d_tracks.size()) return "points3d and their tracks differ in length";
  if (r.points2d.size() != r.points2d_tracks.size()) return "points2d and their tracks differ in length";
  if (r.removed3d_tracks.size() != r.removed3d_reasons.size()) return "3D log and reasons differ in length";
  if (r.removed2d_tracks.size() != r.removed2d_reasons.size()) return "2D log and reasons differ in length";
  // The order tests must come before the overlap tests, which rely on sorted tracks.
  if (!ascending(r.points3d_tracks)) return "3D point tracks not ascending";
  if (!ascending(r.points2d_tracks)) return "2D point tracks not ascending";
  if (!ascending(r.removed3d_tracks)) return "3D log not ascending";
  if (!ascending(r.removed2d_tracks)) return "2D log not ascending";
  if (shares_a_track(r.points3d_tracks, r.removed3d_tracks)) return "a track is a 3D point and logged";
  if (shares_a_track(r.points2d_tracks, r.removed2d_tracks)) return "a track is a 2D point and logged";
  return {};
}

}  // namespace vistrel::support
