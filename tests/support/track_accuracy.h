#pragma once
// Measures a tracker's track table against the true corners of synthetic
// footage.

#include <cstddef>

#include "tests/support/track_cell.h"

namespace vistrel::support {

struct TrackAccuracy {
  std::size_t tracks = 0;     // tracks in the table
  std::size_t matched = 0;    // tracks that start on a patch
  std::size_t points = 0;     // cells of the matched tracks
  std::size_t jumps = 0;      // of those, cells farther than jump_px from the truth, or with no truth there
  double median_px = 0.0;     // error of the matched tracks' cells, jumps included
  double p95_px = 0.0;
  double within_half_px = 0.0;  // fraction of those cells within 0.5 px
};

// `corners` is Footage::corner_table(): each patch's grid corners, row by
// row, their projections and the patch index in the fourth field. A patch
// is flat, so those projections give its homography in each frame exactly.
// A track (a start, status 1 or more, and the continuations, status 0, of
// its slot) that starts on a patch follows the point of the patch under
// its start; its error in a frame is the distance to where that point shows
// there (no truth when fewer than four of the patch's corners are in front of the camera). A
// track that starts off every patch is not matched. Row r of `tracks` is
// frame tracks.first_frame + r of `corners`.
TrackAccuracy measure_tracks(const TrackTable& corners, const TrackTable& tracks, double jump_px = 3.0);

}  // namespace vistrel::support
