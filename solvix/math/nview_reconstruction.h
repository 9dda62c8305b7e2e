// The state every camera solve works on: the cameras found so far, the
// reconstructed points with the tracks they come from, and a log of the
// tracks that were dropped and why.
#pragma once

#include "solvix/math/camera_intrinsics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace solvix {

// Values of nview_reconstruction::mode.
enum reconstruction_mode : std::uint64_t {
  mode_euclidean = 0,         // calibrated cameras, metric points
  mode_two_view_focal = 1,    // two views with a focal factor each (never produced)
  mode_projective = 2,        // 3x4 cameras, projective points
  mode_planar = 3,            // cameras held as homographies
  mode_planar_euclidean = 4,  // after planar self-calibration
  mode_rotation_only = 5,     // one centre; points are directions
  mode_unset = ~std::uint64_t{0},
};

// Stage that removed a track, kept beside it in a removed-point log.
enum point_removal_reason : std::uint64_t {
  removed_by_two_view_initialisation = 0,
  removed_at_keyframe_insertion = 1,
  removed_by_bundle_adjustment = 2,
  removed_by_reprojection_threshold = 4,
  removed_by_2d_reprojection_threshold = 6,
  removed_for_negative_depth = 9,
  removed_by_depth_threshold = 10,
  removed_as_singleton = 12,
  removed_by_nonkeyframe_reprojection_threshold = 20,
};

struct nview_camera {
  std::uint32_t kind = 0;  // 0 two-view or keyframe camera, 1 non-keyframe camera
  double focal = 0.0;      // pixels
  double cx = 0.0;
  double cy = 0.0;
  double aspect = 1.0;     // vertical focal length is focal * aspect
  // World to camera, row-major: x_cam = rotation X + translation. In the
  // projective mode the camera's 3x4 matrix, in the planar mode its homography.
  std::array<double, 9> rotation{};
  std::array<double, 3> translation{};

  nview_camera() = default;
  // `block` holds the 3x3 block row-major, then the 3-vector.
  nview_camera(std::uint32_t kind, const camera_intrinsics& intrinsics, const double* block);

  camera_intrinsics intrinsics() const { return {focal, cx, cy, aspect}; }
};

using camera_map = std::map<std::size_t, nview_camera>;

// A (track, value 0, value 1) record merged into a reconstruction's 2D points.
struct point2_record {
  std::size_t track;
  double value0;
  double value1;
};

// A (track, x, y, z) record: a 3D point moved between a reconstruction and
// temporary vectors.
struct point3_record {
  std::size_t track;
  double x;
  double y;
  double z;
};

// A (track, reason) record merged into a removed-point log.
struct removal_record {
  std::size_t track;
  std::size_t reason;
};

// Every parallel pair of vectors has equal length; the track vectors and both
// removed-point logs ascend by track index.
struct nview_reconstruction {
  // Unset until a solve sets them; an unset mode never reads as a solved one.
  reconstruction_mode mode = mode_unset;
  std::uint64_t ref0_index = ~std::uint64_t{0};  // frame of the first reference camera
  std::uint64_t ref1_index = ~std::uint64_t{0};  // frame of the second reference camera
  double ref0_focal_factor = 0.0;
  double ref1_focal_factor = 0.0;
  std::array<double, 3> plane_normal{};

  camera_map cameras;  // by frame
  std::vector<std::pair<double, double>> points2d;  // plane coordinates or ray angles
  std::vector<std::uint64_t> points2d_tracks;
  std::vector<std::uint64_t> removed2d_tracks;
  std::vector<std::uint64_t> removed2d_reasons;
  std::vector<std::array<double, 3>> points3d;
  std::vector<std::uint64_t> points3d_tracks;
  std::vector<std::uint64_t> removed3d_tracks;
  std::vector<std::uint64_t> removed3d_reasons;

  // The camera at `frame`, or cameras.end() when there is none.
  camera_map::iterator find_camera(std::size_t frame);
  camera_map::const_iterator find_camera(std::size_t frame) const;

  // Smallest and largest frame with a camera; the map must not be empty.
  std::pair<std::size_t, std::size_t> camera_frame_range() const;

  // Frames of the nearest camera before f and of the nearest at or after f,
  // clamped to the first and last camera; the map must not be empty.
  std::pair<std::size_t, std::size_t> bracketing_camera_frames(std::size_t f) const;

  // Merges removal records [first, last), ascending by track, into the 2D
  // removed-point log. An existing entry goes before a new one with the same
  // track; duplicates stay.
  void add_removed_2d_points(const removal_record* first, const removal_record* last);

  // The same merge into the removed-point log of 3D points.
  void add_removed_points(const removal_record* first, const removal_record* last);

  // Drops the 3D points whose flag (one per point) is 1, keeping the order
  // of the rest, and logs their tracks with `reason`. Returns how many went.
  std::size_t remove_flagged_points(const std::uint32_t* flags, std::uint64_t reason);

  // The same for the 2D points and the 2D removed-point log.
  std::size_t remove_flagged_2d_points(const std::uint32_t* flags, std::uint64_t reason);

  // One record per 3D point, in stored order; `out` has room for them all.
  void gather_points(point3_record* out) const;
};

// Merges two ranges of records, each ascending by track, writing the tracks
// to `keys` and the value pairs to `values`; equal tracks keep the first
// range's record first. Returns the ends written.
std::pair<std::uint64_t*, std::pair<double, double>*> merge_keyed_pairs(
    const point2_record* first1, const point2_record* last1, const point2_record* first2,
    const point2_record* last2, std::uint64_t* keys, std::pair<double, double>* values);

// The same merge for 3D point records, into a track vector and a point
// vector.
std::pair<std::uint64_t*, std::array<double, 3>*> merge_points_by_track(
    const point3_record* first1, const point3_record* last1, const point3_record* first2,
    const point3_record* last2, std::uint64_t* tracks, std::array<double, 3>* points);

}  // namespace solvix
