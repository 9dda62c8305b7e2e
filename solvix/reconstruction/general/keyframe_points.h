// What the keyframe insertions of the general solve share: the matches of a
// new frame with the points its tracks see, and the camera's insertion with
// the new points triangulated against a reference camera.
#pragma once

#include <cstdint>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/general/resection_matches.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/triangulate_solver_optimal.h"

namespace solvix {

// The 3D points whose track observes a frame, in point order, with their
// pixels there.
struct visible_points {
  std::vector<double> points;        // n x 3
  std::vector<double> observations;  // n x 2

  std::uint64_t size() const { return points.size() / 3; }
  resection_matches matches() const { return {points.data(), observations.data()}; }
};

visible_points gather_visible_points(const nview_reconstruction& reconstruction,
                                     std::uint64_t frame, const track_segment* segments,
                                     const observation_cell* grid, std::uint64_t grid_columns);

// "%d RANSAC trials: %d out of %d outliers detected.\n"
void log_ransac_outcome(std::uint64_t trials, std::uint64_t outliers, std::uint64_t n);

// Inserts `camera` at `frame`, then triangulates every track seen at both
// `reference` and `frame` that is neither a point nor logged, in ascending
// track order, each observation normalised by its own camera's intrinsics.
// A track that cannot be triangulated (also every one when the two centres
// coincide or the epipoles fail) is logged with reason 1. Returns the
// number of new points.
std::uint64_t insert_keyframe_and_triangulate(
    nview_reconstruction& reconstruction, std::uint64_t frame, std::uint64_t reference,
    const nview_camera& camera, const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns,
    triangulate_solver_optimal& triangulator, f_matrix_epipole_solver& epipoles);

}  // namespace solvix
