/*
 * Spreads deletions forward in time. From the frame after the given one, each followed key
 * searches for track starts within a shrinking radius, and those moving in a similar direction are
 * added to found and followed from the next frame on.
 */
#include "tests/support/literal_auto_delete.h"

#include <algorithm>
#include <set>
#include <vector>

#include "qel/analysis/src/TrackStatus.h"
#include "qel/analysis/src/TrackTableView.h"

namespace vistrel::testing {

namespace ad = qel::analysis::effect;

void LiteralAutoDelete(const qel::analysis::AnalysisState& state, const ad::AutoDeleteSettings& settings,
                       std::int32_t frame, const ad::DeletedTrackPoints& newly_deleted, ad::DeletedTrackPoints& found) {
  using qel::analysis::TrackingFeature::IsDeleted;
  const qel::analysis::TrackTableView table(state.GetFeatures());
  // 64 bits keep frame + 1 from overflowing at INT32_MAX; the loop condition then ends the walk.
  std::int64_t f = std::int64_t{frame} + 1;
  const std::int64_t f0 = state.GetFirstAnalyzedFrame();
  float r = settings.radius;
  std::set<ad::TrackPointKey> follow = newly_deleted.GetUserDeleted();
  std::vector<ad::TrackStartTree::result> results(100);
  std::vector<std::uint64_t> stack;
  // With radius 10 and decay 0.5 the frames use 10, 5 and 2.5, and 1.25 stops the walk.
  while (f <= INT32_MAX && state.IsFrameAnalyzed(static_cast<std::int32_t>(f)) && r > 2.0f && !follow.empty()) {
    const std::int64_t row = f - f0;
    std::shared_ptr<ad::TrackStartTree> tree;
    std::vector<ad::TrackStartPoint> v;
    ad::BuildTrackStartTree(state, row, tree, v);
    std::set<ad::TrackPointKey> next;
    const float r2 = r * r;
    stack.assign(ad::TrackStartTree::stack_words(v.size()), 0);
    for (auto it = follow.begin(); it != follow.end();) {
      const ad::TrackPointKey k = *it;
      // Only the slot of a key matters here; the row comes from f.
      if (!table.Has(row, k.slot)) {
        it = follow.erase(it);
        continue;
      }
      const auto& cur = table.At(row, k.slot);
      if (cur.status < 0 && cur.status != -10 && cur.status != -11) {
        it = follow.erase(it);
        continue;
      }
      // Unfilled entries keep r2, which ends the loop below. At most 100 neighbours are considered
      // per key.
      std::fill(results.begin(), results.end(), ad::TrackStartTree::result{r2, 0});
      tree->search({cur.x, cur.y}, stack, results);
      for (const auto& result : results) {
        if (!(result.distance2 < r2)) break;
        const ad::TrackStartPoint& p = v[result.index];
        if (!table.HasRow(row + 1)) continue;
        const auto& k_next = table.At(row + 1, k.slot);
        if (!IsDeleted(k_next.status)) continue;
        const auto& p_next = table.At(row + 1, p.slot);
        if (p_next.status != 0) continue;
        const auto& p_cur = table.At(row, p.slot);
        const double m1x = static_cast<double>(k_next.x) - cur.x, m1y = static_cast<double>(k_next.y) - cur.y;
        const double m2x = static_cast<double>(p_next.x) - p_cur.x, m2y = static_cast<double>(p_next.y) - p_cur.y;
        // Written as negated comparisons, these tests also reject NaN.
        if (!(ad::MovementLength(m1x, m1y) > 1.0) || !(ad::MovementLength(m2x, m2y) > 1.0)) continue;
        if (!(ad::AngleBetweenDegrees(m1x, m1y, m2x, m2y) < settings.tolerance)) continue;
        found.AddAutoDeleted({static_cast<std::int32_t>(f), p.slot});
        next.insert({static_cast<std::int32_t>(f), p.slot});
      }
      ++it;
    }
    ++f;
    // Merged after the loop, so new keys do not search in their own frame; surviving old keys
    // stay.
    follow.insert(next.begin(), next.end());
    r *= settings.decay;
  }
}

}  // namespace vistrel::testing
