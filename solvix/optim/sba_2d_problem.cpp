/*
 * Turns a selection of tracks into the compressed observation rows of group 1. Both public
 * overloads forward to one template, which first counts the observations to size the arrays and
 * then appends cameras, pixels, weights, offsets and parameters point by point. Both passes read
 * camera_frames, so it has to be in place before a build. A build replaces what group 1 held and
 * leaves the other three groups alone.
 */
#include "solvix/optim/sba_2d_problem.h"

namespace solvix::optim {

namespace {

void append_values(std::vector<double>& out, const std::pair<double, double>& p) {
  out.push_back(p.first);
  out.push_back(p.second);
}

void append_values(std::vector<double>& out, const std::array<double, 3>& p) {
  out.insert(out.end(), p.begin(), p.end());
}

}  // namespace

sba_2d_problem::sba_2d_problem(const std::size_t* frames_begin, const std::size_t* frames_end)
    : camera_frames(frames_begin, frames_end) {}

template <class Point>
void sba_2d_problem::build_group1(const std::uint64_t* tracks_begin,
                                  const std::uint64_t* tracks_end,
                                  const track_segment* segments,
                                  const std::uint64_t* point_tracks, const Point* point_params,
                                  const tracking::tracking_feature<float>* grid,
                                  std::size_t grid_columns) {
  auto observes = [](const track_segment& s, std::size_t frame) {
    return s.observes(static_cast<std::int32_t>(frame));
  };

  // Counting pass: each test adds 0 or 1. The total only feeds the reserve calls below, so that
  // the appends need not reallocate.
  std::size_t total = 0;
  for (const std::uint64_t* t = tracks_begin; t != tracks_end; ++t)
    for (std::size_t frame : camera_frames) total += observes(segments[*t], frame);

  const std::size_t count = static_cast<std::size_t>(tracks_end - tracks_begin);
  const std::size_t g = group_index(point_group::free_points);
  std::vector<double>& pts = points[g];
  std::vector<std::size_t>& cams = observation_cameras[g];
  std::vector<std::size_t>& offsets = observation_offsets[g];
  std::vector<double>& obs = observations[g];
  std::vector<double>& weights = observation_weights[g];
  pts.clear();
  // The quotient is the number of doubles per point, 2 for a pair and 3 for the array: 10 points
  // reserve 20 or 30 values.
  pts.reserve(count * sizeof(Point) / sizeof(double));
  cams.clear();
  cams.reserve(total);
  // The leading 0 gives the first point a start, and the table always has one entry more than
  // there are points. Points seen 2, 0 and 3 times give 0, 2, 2, 5.
  offsets.assign(1, 0);
  offsets.reserve(count + 1);
  obs.clear();
  obs.reserve(2 * total);
  weights.clear();
  weights.reserve(total);

  for (const std::uint64_t* t = tracks_begin; t != tracks_end; ++t) {
    // The value *t is a track index and selects the segment; the position of t selects the
    // parameters further down.
    const track_segment& s = segments[*t];
    std::size_t seen = 0;
    for (std::size_t i = 0; i < camera_frames.size(); ++i) {
      const std::size_t frame = camera_frames[i];
      if (!observes(s, frame)) continue;
      const tracking::tracking_feature<float>& cell =
          grid[frame * grid_columns + static_cast<std::size_t>(s.column)];
      // Stores the position in camera_frames, not the frame number: with frames {4, 9}, a sighting
      // in frame 9 is stored as camera 1.
      cams.push_back(i);
      obs.push_back(static_cast<double>(cell.x));
      obs.push_back(static_cast<double>(cell.y));
      weights.push_back(1.0);
      ++seen;
    }
    offsets.push_back(offsets.back() + seen);
    // The subtraction needs tracks_begin to point into the vector that starts at point_tracks. If
    // it is point_tracks + 5, the first point built takes point_params[5], whatever its track
    // index.
    append_values(pts, point_params[t - point_tracks]);
  }
}

void sba_2d_problem::build_observations(const std::uint64_t* tracks_begin,
                                        const std::uint64_t* tracks_end,
                                        const track_segment* segments,
                                        const std::uint64_t* point_tracks,
                                        const std::pair<double, double>* point_params,
                                        const tracking::tracking_feature<float>* grid,
                                        std::size_t grid_columns) {
  build_group1(tracks_begin, tracks_end, segments, point_tracks, point_params, grid,
               grid_columns);
}

void sba_2d_problem::build_observations(const std::uint64_t* tracks_begin,
                                        const std::uint64_t* tracks_end,
                                        const track_segment* segments,
                                        const std::uint64_t* point_tracks,
                                        const std::array<double, 3>* point_params,
                                        const tracking::tracking_feature<float>* grid,
                                        std::size_t grid_columns) {
  build_group1(tracks_begin, tracks_end, segments, point_tracks, point_params, grid,
               grid_columns);
}

}  // namespace solvix::optim
