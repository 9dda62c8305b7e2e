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

// The camera of a reconstruction as a PinholeCamera, for compare_similarity.
PinholeCamera pinhole_of(const solvix::nview_camera& camera);

}  // namespace vistrel::support
