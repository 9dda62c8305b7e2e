/*
 * Checks and narrows the input of a camera solve, then passes it to one of four solvers. The table
 * check comes first because later steps index the grid through the segments. Then unmeasured
 * observations are dropped, the frame range is cut to the remaining segments and the keyframe
 * spacing is clamped to that range, each step building on the one before. If the segment table was
 * replaced on the way, the track numbers in the result are mapped back at the end.
 */
#include "solvix/reconstruction/nview_matchmove_reconstruction.h"

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

#include "solvix/math/log.h"
#include "solvix/reconstruction/general/automatic_reconstruction.h"
#include "solvix/reconstruction/general/reconstruction_3d.h"
#include "solvix/reconstruction/measured_observations.h"
#include "solvix/reconstruction/planar/planar_reconstruction.h"
#include "solvix/reconstruction/rotation_reconstruction.h"

namespace solvix {

namespace {

// Every segment within the grid's columns, not empty and ordered by first
// frame: the solves index the grid with them unchecked.
bool track_table_fits(const track_segment* first, const track_segment* last, std::uint64_t grid_columns) {
  // Starts below every possible first frame, so the first segment passes the order test.
  std::int64_t previous = INT64_MIN;
  for (const track_segment* s = first; s != last; ++s) {
    if (s->column < 0 || static_cast<std::uint64_t>(s->column) >= grid_columns) return false;
    if (s->first_frame < 0 || s->first_frame >= s->end_frame) return false;
    // Equal first frames are allowed: 0, 4, 4 passes and 0, 4, 3 fails.
    if (s->first_frame < previous) return false;
    previous = s->first_frame;
  }
  // An empty table passes as well; the caller handles it as nothing to solve.
  return true;
}

}  // namespace

// params is changed in place: the clamped keyframe spacing stays in the caller's object, so
// reusing it for a longer range keeps the smaller value.
int nview_matchmove_reconstruction(nview_reconstruction* reconstruction,
                                   std::uint64_t first_frame, std::uint64_t end_frame,
                                   const track_segment* segments,
                                   const track_segment* segments_end,
                                   const observation_cell* grid, std::uint64_t grid_columns,
                                   std::int64_t image_width, std::int64_t image_height,
                                   double focal, double cx, double cy, double aspect,
                                   std::uint32_t intrinsic_mode, std::uint32_t algo_mode,
                                   reconstruction_parameters* params,
                                   boost::function<void()> progress) {
  const boost::function<void()> callback = progress;
  // The fixed seed starts each call on the same random sequence, so no generator state carries
  // over from one solve to the next.
  std::mt19937 rng(5489u);
  // Tested before anything else is touched; it also means that the default label below stands for
  // mode 3 alone.
  if (algo_mode > 3) {
    log_printf("nview_matchmove_reconstruction(): unknown algo_mode (%d)\n",
               static_cast<int>(algo_mode));
    throw std::runtime_error("nview_matchmove_reconstruction(): unknown algo_mode");
  }
  if (!track_table_fits(segments, segments_end, grid_columns))
    throw std::runtime_error("nview_matchmove_reconstruction(): invalid track table");

  // From here the solves see only measurements.
  const std::optional<measured_track_table> measured =
      drop_unmeasured_observations(segments, segments_end, grid, grid_columns, {image_width, image_height},
                                   params->trajectory_min_duration);
  // Without a value, the caller's own table stays in use and no track numbers need mapping back.
  if (measured) {
    log_printf("nview_matchmove_reconstruction(): %zu observations not finite and %zu outside the image count as "
               "missing\n",
               measured->not_finite, measured->off_image);
    // From here the pointers lead into measured, which must stay alive and unmodified until the
    // solver has returned.
    segments = measured->segments.data();
    segments_end = segments + measured->segments.size();
  }
  // Frames before the first observation and after the last cannot be solved.
  if (segments != segments_end) {
    // Order by first frame says nothing about the ends, so the latest end needs a scan: segments 0
    // to 30 and 5 to 12 end at 30, not 12.
    std::int32_t last_end = 0;
    for (const track_segment* s = segments; s != segments_end; ++s) last_end = std::max(last_end, s->end_frame);
    // The first segment holds the earliest start because of that order. A requested range of 0 to
    // 100 with observations from 8 to 61 becomes 8 to 61, the end being exclusive.
    first_frame = std::max(first_frame, static_cast<std::uint64_t>(segments->first_frame));
    end_frame = std::min(end_frame, static_cast<std::uint64_t>(last_end));
  }
  // Past this return the range holds at least one frame, which the clamp below needs: the unsigned
  // difference cannot wrap, and its upper bound is not under the lower bound of 1.
  if (segments == segments_end || first_frame >= end_frame) {
    // Nothing to solve, however long the range: no solve walks its frames.
    log_printf("nview_matchmove_reconstruction(): no track to solve\n");
    return algo_mode == 0 ? -1 : static_cast<int>(algo_mode);
  }
  // A spacing from an absurd frame rate never steps past the range.
  params->keyframe_frequency = std::clamp<std::uint64_t>(params->keyframe_frequency, 1, end_frame - first_frame);

  int result = 0;
  switch (algo_mode) {
    case 0:
      result = automatic_reconstruction(*reconstruction, first_frame, end_frame, segments, segments_end, grid,
                                        grid_columns, image_width, image_height, focal, cx, cy, aspect,
                                        intrinsic_mode, *params, rng, callback);
      break;
    case 1:
      reconstruction_3d(*reconstruction, first_frame, end_frame, segments, segments_end, grid,
                        grid_columns, image_width, image_height, focal, cx, cy, aspect,
                        intrinsic_mode, *params, rng, callback);
      result = 1;
      break;
    case 2:
      planar_reconstruction(*reconstruction, first_frame, end_frame, segments, segments_end,
                            grid, grid_columns, image_width, image_height, focal, cx, cy, aspect,
                            intrinsic_mode, *params, rng, callback);
      result = 2;
      break;
    default:
      rotation_reconstruction(*reconstruction, first_frame, end_frame, segments, segments_end,
                              grid, grid_columns, image_width, image_height, focal, cx, cy,
                              aspect, intrinsic_mode, *params, rng, callback);
      result = 3;
      break;
  }
  // The solver numbered tracks by their position in the replacement table, so this has to follow
  // the solve; left out, the result would point at the wrong segments of the caller.
  if (measured) restore_caller_tracks(*reconstruction, measured->caller_track);
  return result;
}

}  // namespace solvix
