// Cleaning of a euclidean reconstruction: points too near a camera, far
// beyond the scene's typical depth, reprojecting badly, or seen by fewer
// than two cameras. Each removal flags points camera by camera in frame
// order (a flagged point is not tested again, so it is logged once), then
// drops them and logs their tracks with a reason.
//
// A camera at frame f sees a point when f lies in its track's segment; the
// depth of X is the third coordinate of R X + t. A depth or a reprojection
// error that is not finite is always rejected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Flags the unflagged candidates that camera (R, t) at `frame` sees with a
// depth strictly below `minimum` or strictly above `maximum`, logging
// "Rejected by depth: (%d, %d, %.3f)\n". Returns how many it flagged.
std::size_t reject_by_depth(const point3_record* candidates, std::size_t count,
                            std::uint32_t* flags, const track_segment* segments,
                            std::size_t frame, const double* R, const double* t,
                            double minimum, double maximum);

// Remove (reason 10) the points with a depth below, or above, the threshold
// in some camera that sees them. Return how many went.
std::size_t remove_points_min_depth(nview_reconstruction& reconstruction,
                                    const track_segment* segments, double threshold);
std::size_t remove_points_max_depth(nview_reconstruction& reconstruction,
                                    const track_segment* segments, double threshold);

// Writes the depth of every (camera, point) pair in which the camera sees
// the point, cameras in frame order, points in stored order; returns the end.
double* collect_point_depths(const nview_reconstruction& reconstruction,
                             const track_segment* segments, double* out);

// The element at position n/2 of the n depths in ascending order (a NaN
// ranks as +infinity); 0.0 without points or pairs.
double median_point_depth(const nview_reconstruction& reconstruction,
                          const track_segment* segments);

// Flags the unflagged points of camera (R, t) at `frame`, grid row `row`,
// whose squared reprojection error is at least threshold^2, logging
// "Rejected by reprojector error: (%d, %d), (%f, %f)\n" with the residual
// observation minus projection. Returns how many it flagged.
std::size_t reject_by_reprojection(const std::uint64_t* tracks,
                                   const std::array<double, 3>* points, std::size_t count,
                                   std::uint32_t* flags, const track_segment* segments,
                                   const observation_cell* row, std::size_t frame,
                                   const camera_intrinsics& intrinsics, const double* R,
                                   const double* t, double threshold);

// Removes (reason 20) the points that fail in some camera; returns how many.
std::size_t remove_points_reprojection(nview_reconstruction& reconstruction,
                                       const track_segment* segments,
                                       const observation_cell* grid,
                                       std::uint64_t grid_columns, double threshold);

// Removes (reason 12) the points whose segment spans fewer than two camera
// frames; returns how many.
std::size_t remove_singleton_points(nview_reconstruction& reconstruction,
                                    const track_segment* segments);

}  // namespace solvix
