// The observation data of an n-view bundle adjustment: the cameras taking
// part and, per point group, the points' parameters and their observations
// in compressed rows.
//
// Four point groups (point_group): 1 free and 2 fixed points of the 3D
// adjusters (3 values each), 3 free and 4 fixed direction points (2 values
// each); the rotation and planar adjusters keep 2 values per point in every
// group. Free groups (1, 3) are unknowns of the adjustment; fixed groups add
// residuals only. Group g sits at g - 1 (group_index) in the arrays:
// observation k of it is camera observation_cameras[i][k] seeing (x, y) =
// observations[i][2k, 2k+1] with weight observation_weights[i][k]; point p
// owns observations [observation_offsets[i][p], observation_offsets[i][p + 1]).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "solvix/math/remove_by_key.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace solvix::optim {

enum class point_group : std::size_t {
  free_points = 1,
  fixed_points = 2,
  free_directions = 3,
  fixed_directions = 4,
};

constexpr std::size_t group_index(point_group group) {
  return static_cast<std::size_t>(group) - 1;
}

struct sba_2d_problem {
  std::vector<std::size_t> camera_frames;  // frame of each camera block, in block order
  std::array<std::vector<double>, 4> points;
  std::array<std::vector<std::size_t>, 4> observation_cameras;
  std::array<std::vector<std::size_t>, 4> observation_offsets;
  std::array<std::vector<double>, 4> observations;
  std::array<std::vector<double>, 4> observation_weights;

  sba_2d_problem() = default;
  sba_2d_problem(const std::size_t* frames_begin, const std::size_t* frames_end);

  // Fills group 1 from the points whose track indices are [tracks_begin,
  // tracks_end) of the track-index vector starting at point_tracks; the
  // parameters come from the parallel entry of point_params. A point's
  // observations are the cameras of camera_frames (set before) whose frame
  // lies in its segment, in camera order, at the grid cell (frame, column),
  // weight 1. A point no camera sees gets an empty range.
  void build_observations(const std::uint64_t* tracks_begin, const std::uint64_t* tracks_end,
                          const track_segment* segments, const std::uint64_t* point_tracks,
                          const std::pair<double, double>* point_params,
                          const tracking::tracking_feature<float>* grid,
                          std::size_t grid_columns);
  void build_observations(const std::uint64_t* tracks_begin, const std::uint64_t* tracks_end,
                          const track_segment* segments, const std::uint64_t* point_tracks,
                          const std::array<double, 3>* point_params,
                          const tracking::tracking_feature<float>* grid,
                          std::size_t grid_columns);

 private:
  template <class Point>
  void build_group1(const std::uint64_t* tracks_begin, const std::uint64_t* tracks_end,
                    const track_segment* segments, const std::uint64_t* point_tracks,
                    const Point* point_params, const tracking::tracking_feature<float>* grid,
                    std::size_t grid_columns);
};

using solvix::remove_by_key;

// The same for two-double points.
inline std::pair<double, double>* remove_pairs_by_key(std::pair<double, double>* first,
                                                      std::pair<double, double>* last,
                                                      const std::size_t* marks,
                                                      std::size_t key) {
  return remove_by_key(first, last, marks, key);
}

}  // namespace solvix::optim
