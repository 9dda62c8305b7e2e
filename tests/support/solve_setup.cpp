/*
 * Turns a synthetic track table into the inputs of a solve through the plugin's own segment and
 * preparation code, so tests start from what that code computes. One entry point extracts only the
 * segments; the other fills a SolveSetup, copying the cells into its own grid before handing that
 * grid to PrepareSolve. Both reinterpret the cells by their layout and need the table to be
 * frame-major, with points columns per frame.
 */
#include "tests/support/solve_setup.h"

#include <cstring>

#include "plugin/effect/Vistrel/solve/SolvePreparation.h"

namespace vistrel::support {

std::vector<solvix::track_segment> build_track_segments(const TrackTable& table) {
  std::vector<solvix::track_segment> segments(table.cells.size());
  static_assert(sizeof(TrackCell) == sizeof(vistrel::TrackCell));
  // The buffer holds one entry per cell, the most a table can yield since a segment starts at a
  // cell; the returned count then trims it.
  segments.resize(vistrel::build_track_segments(reinterpret_cast<const vistrel::TrackCell*>(table.cells.data()),
                                                static_cast<std::uint64_t>(table.points),
                                                static_cast<std::uint64_t>(table.frames()), segments.data()));
  return segments;
}

// The Solver's own preparation, on a copy of the table as the Solver holds it.
SolveSetup make_solve_setup(const TrackTable& table, int width, int height, double frame_rate,
                            ShotType shot_type, double known_focal, SolveMethod method,
                            double pixel_aspect) {
  SolveSetup s;
  s.grid.resize(table.cells.size());
  static_assert(sizeof(TrackCell) == sizeof(solvix::tracking::tracking_feature<float>));
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (!table.cells.empty())
    std::memcpy(s.grid.data(), table.cells.data(), table.cells.size() * sizeof(TrackCell));
  s.grid_columns = static_cast<std::uint64_t>(table.points);
  s.first_frame = 0;
  s.end_frame = static_cast<std::uint64_t>(table.frames());

  vistrel::SolveSettings settings;
  settings.width = width;
  settings.height = height;
  settings.pixelAspect = pixel_aspect;
  settings.frameRate = frame_rate;
  settings.shotType = static_cast<std::int32_t>(shot_type);
  settings.knownFocalLength = known_focal;
  settings.solveMethod = static_cast<std::int32_t>(method);
  vistrel::PreparedSolve prepared = vistrel::PrepareSolve(settings, s.grid.data(), s.grid_columns, s.end_frame);
  s.intrinsic_mode = prepared.intrinsic_mode;
  s.algo_mode = prepared.algo_mode;
  s.width = prepared.width;
  s.height = prepared.height;
  s.focal = prepared.focal;
  s.cx = prepared.cx;
  s.cy = prepared.cy;
  s.aspect = pixel_aspect;
  s.params = prepared.params;
  s.segments = std::move(prepared.segments);
  return s;
}

}  // namespace vistrel::support
