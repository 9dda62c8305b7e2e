/*
 * Walks forward from the frame of a deletion and collects starts of other tracks that lie near a
 * deleted one and move alike. The walk keeps a list of followed slots; in each frame it drops
 * emptied slots, builds a tree over that frame's starts when one is first needed, and compares
 * movements towards the next frame. Starts that pass go into `found` and are followed from the
 * next frame on. The state is only read, so marking the found tracks is left to the caller.
 */
#include "qel/analysis/effect/AutoDelete.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/TrackStatus.h"
#include "qel/analysis/src/TrackTableView.h"

namespace qel::analysis::effect {
namespace {

constexpr float kSmallestRadius = 2.0f;  // the walk ends at this radius or below
// Length of the result list, so one followed track is compared with at most 100 starts per frame.
constexpr std::size_t kCandidates = 100;
constexpr double kLengthProductFloor = 1e-6;

// A deletion mark does not make a slot empty: a deleted track keeps its position there, which the
// walk still needs.
bool IsEmptySlot(std::int32_t status) { return status < 0 && !TrackingFeature::IsDeleted(status); }

}  // namespace

AutoDeleteSettings ReadAutoDeleteSettings(AnalysisEffect& effect) {
  AutoDeleteSettings settings;
  settings.radius = effect.GetAutoDeleteRadius();
  settings.decay = effect.GetAutoDeleteRadiusDecay();
  settings.tolerance = effect.GetAutoDeleteHeadingTolerance();
  return settings;
}

// The tree reports a start by its index in `points`, and that entry leads back to the slot. Tree
// and vector therefore belong together and are refilled together.
void BuildTrackStartTree(const AnalysisState& state, std::int64_t row, std::shared_ptr<TrackStartTree>& tree,
                         std::vector<TrackStartPoint>& points) {
  points.clear();
  tree.reset();
  const TrackTableView table(state.GetFeatures());
  if (table.HasRow(row)) {
    const TrackTableView::Cell* cells = table.Row(row);
    for (std::int64_t s = 0; s < table.Slots(); ++s) {
      if (cells[s].status >= kTrackStart) points.push_back({cells[s].x, cells[s].y, static_cast<std::uint32_t>(s)});
    }
  }
  tree = TrackStartTree::build(std::span<const TrackStartPoint>(points));
}

double MovementLength(double x, double y) { return std::sqrt(x * x + y * y); }

// Example: (3, 4) and (4, 3) give 24 / 25 = 0.96, about 16.3 degrees. The clamp is needed because
// rounding can push the quotient of parallel vectors just past 1, where acos returns NaN.
double AngleBetweenDegrees(double ax, double ay, double bx, double by) {
  const double lengths = MovementLength(ax, ay) * MovementLength(bx, by);
  if (lengths <= kLengthProductFloor) return 0.0;
  return std::acos(std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0)) * (180.0 / std::numbers::pi);
}

// The found set depends only on which slots are followed, so a slot is
// followed once however many keys name it. The tests that do not depend on a
// candidate run before the tree is asked (and built): the followed track
// must have a deleted next cell and move more than a pixel.
void AutoDeleteAcrossTime(const AnalysisState& state, const AutoDeleteSettings& settings, std::int32_t frame,
                          const DeletedTrackPoints& newly_deleted, DeletedTrackPoints& found) {
  const TrackTableView table(state.GetFeatures());
  const std::int64_t first = state.GetFirstAnalyzedFrame();

  std::vector<std::uint32_t> followed;
  std::vector<std::uint8_t> following(static_cast<std::size_t>(table.Slots()), 0);
  // The last row holding a mark of the newly deleted tracks: past it no
  // followed track has a deleted next cell.
  std::int64_t last_marked_row = -1;
  for (const TrackPointKey& key : newly_deleted.GetUserDeleted()) {
    if (key.slot >= static_cast<std::uint64_t>(table.Slots())) continue;  // read nothing: not followed
    if (!following[key.slot]) {
      following[key.slot] = 1;
      followed.push_back(key.slot);
    }
    std::int64_t row = std::int64_t{key.frame} - first;
    // Example: with first frame 10, a key at frame 12 starts at row 2; if rows 2 to 5 carry marks,
    // the run ends at row 5. A key whose own cell has no mark adds nothing to the limit, though
    // its slot is followed.
    if (!table.Has(row, key.slot) || !TrackingFeature::IsDeleted(table.At(row, key.slot).status)) continue;
    while (table.Has(row + 1, key.slot) && TrackingFeature::IsDeleted(table.At(row + 1, key.slot).status)) ++row;
    last_marked_row = std::max(last_marked_row, row);
  }

  std::shared_ptr<TrackStartTree> tree;
  std::vector<TrackStartPoint> starts;
  std::vector<std::uint64_t> stack;
  std::vector<TrackStartTree::result> results(kCandidates);
  std::vector<std::uint32_t> next;
  float radius = settings.radius;
  // The 64-bit counter lets `frame` + 1 and the last increment pass INT32_MAX without overflow.
  // Example: radius 20 with decay 0.5 searches at 20, 10, 5 and 2.5, then stops at 1.25.
  for (std::int64_t f = std::int64_t{frame} + 1;
       f <= INT32_MAX && state.IsFrameAnalyzed(static_cast<std::int32_t>(f)) && radius > kSmallestRadius &&
       !followed.empty();
       ++f, radius *= settings.decay) {
    const std::int64_t row = f - first;
    if (!table.HasRow(row)) break;  // every key reads nothing and leaves
    if (row + 1 > last_marked_row) break;
    const float radius2 = radius * radius;
    bool tree_built = false;
    next.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < followed.size(); ++i) {
      const std::uint32_t slot = followed[i];
      const TrackTableView::Cell& cur = table.At(row, slot);
      if (IsEmptySlot(cur.status)) {
        following[slot] = 0;
        continue;
      }
      // Compacts the list in place: `kept` never exceeds `i`, so no unread entry is overwritten. A
      // slot that fails a later test in this frame stays followed.
      followed[kept++] = slot;
      if (!table.HasRow(row + 1)) continue;
      const TrackTableView::Cell& ahead = table.At(row + 1, slot);
      if (!TrackingFeature::IsDeleted(ahead.status)) continue;
      const double m1x = static_cast<double>(ahead.x) - cur.x;
      const double m1y = static_cast<double>(ahead.y) - cur.y;
      // Written as a negated comparison so that a NaN length is rejected too; the candidate tests
      // below do the same.
      if (!(MovementLength(m1x, m1y) > 1.0)) continue;
      if (!tree_built) {
        BuildTrackStartTree(state, row, tree, starts);
        stack.assign(TrackStartTree::stack_words(starts.size()), 0);
        tree_built = true;
      }
      // Each entry starts at the squared radius, so an entry still holding that distance was not
      // filled. The refill is needed for every slot, or hits of the previous one would remain. The
      // loop below stops at the first unfilled entry and so relies on nearest-first order.
      std::fill(results.begin(), results.end(), TrackStartTree::result{radius2, 0});
      tree->search({cur.x, cur.y}, stack, results);
      for (const TrackStartTree::result& r : results) {
        if (!(r.distance2 < radius2)) break;
        const TrackStartPoint& p = starts[r.index];
        const TrackTableView::Cell& candidate_next = table.At(row + 1, p.slot);
        // A start must go on in the next row to have a movement that can be compared.
        if (candidate_next.status != kTrackContinues) continue;
        const TrackTableView::Cell& candidate = table.At(row, p.slot);
        const double m2x = static_cast<double>(candidate_next.x) - candidate.x;
        const double m2y = static_cast<double>(candidate_next.y) - candidate.y;
        if (!(MovementLength(m2x, m2y) > 1.0)) continue;
        if (!(AngleBetweenDegrees(m1x, m1y, m2x, m2y) < settings.tolerance)) continue;
        found.AddAutoDeleted({static_cast<std::int32_t>(f), p.slot});
        next.push_back(p.slot);
      }
    }
    followed.resize(kept);
    // Found slots join only after the loop, so the list does not change while it is compacted. The
    // flag keeps a slot found by two followed tracks from being entered twice.
    for (const std::uint32_t slot : next) {
      if (!following[slot]) {
        following[slot] = 1;
        followed.push_back(slot);
      }
    }
  }
}

void AutoDeletePointsAcrossTime(AnalysisEffect& effect, std::int32_t frame, const DeletedTrackPoints& newly_deleted,
                                DeletedTrackPoints& found) {
  const AnalysisState* state = effect.GetAnalysisState();
  if (state == nullptr) return;
  AutoDeleteAcrossTime(*state, ReadAutoDeleteSettings(effect), frame, newly_deleted, found);
}

}  // namespace qel::analysis::effect
