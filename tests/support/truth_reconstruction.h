// A euclidean reconstruction of chosen frames as a perfect solve would hold
// it: the true cameras and points in the frame of the first chosen camera
// (ref0), scaled so that the last chosen camera (ref1) has |t| = 1, with
// every track that at least two of the frames see as a 3D point.
#pragma once

#include <cstddef>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"

namespace vistrel::support {

// frames ascending; tracks are positions in setup.segments, which must come
// from make_solve_setup of the shot's own table.
solvix::nview_reconstruction truth_reconstruction(const Shot& shot, const SolveSetup& setup,
                                                  const std::vector<std::size_t>& frames);

// Calls visit(t, X) for every track t of setup.segments that at least two of
// `frames` see, in track order, X its true world point.
template <class Visit>
void for_each_track_seen_twice(const Shot& shot, const SolveSetup& setup,
                               const std::vector<std::size_t>& frames, Visit visit) {
  for (std::size_t t = 0; t < setup.segments.size(); ++t) {
    const solvix::track_segment& s = setup.segments[t];
    int seen = 0;
    for (const std::size_t f : frames) seen += s.observes(static_cast<std::int32_t>(f));
    if (seen < 2) continue;
    const int track = shot.cell_track[shot.index(s.first_frame, s.column)];
    visit(t, shot.points[static_cast<std::size_t>(shot.tracks[static_cast<std::size_t>(track)].point)]);
  }
}

// The camera of a reconstruction as a PinholeCamera, for compare_similarity.
PinholeCamera pinhole_of(const solvix::nview_camera& camera);

}  // namespace vistrel::support
