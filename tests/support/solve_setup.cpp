#include "tests/support/solve_setup.h"

#include <cstring>

#include "solvix/reconstruction/short_tracks.h"

namespace vistrel::support {

std::vector<solvix::track_segment> build_track_segments(const TrackTable& table) {
  std::vector<solvix::track_segment> segments;
  const std::int64_t frames = table.frames();
  for (std::int64_t f = 0; f < frames; ++f)
    for (std::int32_t c = 0; c < table.points; ++c) {
      if (table.at(f, c).status <= 0) continue;
      std::int64_t end = f + 1;
      while (end < frames && table.at(end, c).status == 0) ++end;
      segments.push_back({c, 0, static_cast<std::int32_t>(f), static_cast<std::int32_t>(end)});
    }
  return segments;
}

SolveSetup make_solve_setup(const TrackTable& table, int width, int height, double frame_rate,
                            ShotType shot_type, double known_focal, SolveMethod method,
                            double pixel_aspect) {
  SolveSetup s;
  s.intrinsic_mode = shot_type == ShotType::fixed_angle     ? 1
                     : shot_type == ShotType::variable_zoom ? 2
                                                            : 0;
  switch (method) {
    case SolveMethod::typical: s.algo_mode = 1; break;
    case SolveMethod::mostly_flat: s.algo_mode = 2; break;
    case SolveMethod::tripod_pan: s.algo_mode = 3; break;
    default: s.algo_mode = 0; break;
  }
  const auto w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
  s.width = w;
  s.height = h;
  s.cx = w * 0.5;
  s.cy = h * 0.5;
  s.focal = s.intrinsic_mode == 0 ? known_focal : static_cast<double>(w + h) * 0.5;
  s.aspect = pixel_aspect;
  solvix::derive_reconstruction_parameters(s.params, w, h, frame_rate, s.algo_mode);

  s.segments = build_track_segments(table);
  for (std::size_t i = 0; i < s.segments.size(); ++i)
    s.segments[i].index = static_cast<std::int32_t>(i);
  solvix::remove_short_tracks(s.segments,
                              static_cast<std::int32_t>(s.params.trajectory_min_duration));

  s.grid.resize(table.cells.size());
  static_assert(sizeof(TrackCell) == sizeof(solvix::tracking::tracking_feature<float>));
  if (!table.cells.empty())
    std::memcpy(s.grid.data(), table.cells.data(), table.cells.size() * sizeof(TrackCell));
  s.grid_columns = static_cast<std::uint64_t>(table.points);
  s.first_frame = 0;
  s.end_frame = static_cast<std::uint64_t>(table.frames());
  return s;
}

}  // namespace vistrel::support
