// Automatic deletion across time: following each track the user deleted
// frame by frame, a track that starts within a shrinking radius of it and
// moves in nearly the same direction is deleted too. Each frame step asks a
// k-d tree over the tracks that start at that frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/DeletedTrackPoints.h"
#include "solvix/math/kd_tree_search.h"

namespace qel::analysis::effect {

class AnalysisEffect;

// A track start of one frame: its position and its slot.
struct TrackStartPoint {
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t slot = 0;
};

using TrackStartTree = solvix::da::kd_tree_search<float, 2>;

struct AutoDeleteSettings {
  float radius = 0.0f;     // starting radius, layer pixels
  float decay = 0.0f;      // factor applied to the radius after every frame
  float tolerance = 0.0f;  // largest heading difference, degrees
};

// The auto-delete settings of the effect, read once per walk.
AutoDeleteSettings ReadAutoDeleteSettings(AnalysisEffect& effect);

// Refills `points` with the starts (status 1 or more) of one row, in slot
// order, and replaces `tree` by a tree over them. A row outside the table,
// or a table whose vector is not frames x slots, has none.
void BuildTrackStartTree(const AnalysisState& state, std::int64_t row, std::shared_ptr<TrackStartTree>& tree,
                         std::vector<TrackStartPoint>& points);

// The angle between two vectors in [0, 180] degrees; 0 when the product of
// their lengths is 1e-6 or less.
double AngleBetweenDegrees(double ax, double ay, double bx, double by);

// The length of (x, y), as the walk's movement tests measure it.
double MovementLength(double x, double y);

// Adds to `found`'s auto set the start keys of the tracks found by following
// the user set of `newly_deleted` from frame `frame` + 1 on, while frames are
// analysed, the radius stays above 2 pixels and something is followed. The
// state must carry the marks of `newly_deleted` alone, as the delete action
// applies them before the walk: once those tracks have ended no candidate
// can pass, and the walk stops there.
void AutoDeleteAcrossTime(const AnalysisState& state, const AutoDeleteSettings& settings, std::int32_t frame,
                          const DeletedTrackPoints& newly_deleted, DeletedTrackPoints& found);

// The same with the effect's state and settings; nothing without a state.
void AutoDeletePointsAcrossTime(AnalysisEffect& effect, std::int32_t frame, const DeletedTrackPoints& newly_deleted,
                                DeletedTrackPoints& found);

}  // namespace qel::analysis::effect
