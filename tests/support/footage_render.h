#pragma once
// Draws frames of synthetic footage.

#include <opencv2/core.hpp>

#include "tests/support/footage.h"

namespace vistrel::support {

// Frame `frame` as 8-bit grey: the background, then every patch in view,
// farthest first, each through its homography with bilinear sampling of its
// texture (a cell is texels_per_cell texels wide; the outline fades over one
// texel, like the cell edges), then noise of +-noise_amplitude levels drawn
// from the seed, the frame and the pixel, so any frame can be drawn alone
// and always comes out the same.
cv::Mat render_frame(const Footage& footage, int frame);

}  // namespace vistrel::support
