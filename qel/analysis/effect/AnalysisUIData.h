// The display snapshot of the overlay: what the picture of one frame's 2D
// track points depends on, and those points, built on first use. Two
// snapshots that compare equal show the same picture, so a panel keeps one
// and rebuilds nothing while a fresh one compares equal to it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "qel/analysis/effect/ScreenPoint.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/MixHash.h"
#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

class AnalysisEffect;

using PointIdSet = std::set<std::uint32_t>;

class AnalysisUIData {
 public:
  // The snapshot of the effect's current frame. The points are not built
  // here.
  explicit AnalysisUIData(AnalysisEffect& effect);
  AnalysisUIData(const AnalysisUIData&) = default;  // copies share the points
  AnalysisUIData& operator=(const AnalysisUIData&) = default;
  virtual ~AnalysisUIData() = default;

  // Frame, layer size, pixel aspect, point size, deleted-points identifier,
  // content hash and the show-auto-deleted setting; nothing else.
  virtual bool operator==(const AnalysisUIData& other) const;
  bool operator!=(const AnalysisUIData& other) const { return !(*this == other); }
  // Takes over a new point size when nothing else differs (the points are
  // rebuilt at it) and returns true; otherwise changes nothing and returns
  // false. A derived version calls this first and returns false whenever it
  // does.
  virtual bool UpdateFrom(const AnalysisUIData& other, AnalysisEffect& effect);
  // Draws the points at (x·sx, y·sy) drawer pixels, later points over
  // earlier ones. Ids are matched by their low 32 bits; with
  // `only_highlighted` points neither selected nor hovered are skipped.
  virtual void Draw(AnalysisEffect& effect, ScalePair scale, const PointIdSet& selected, const PointIdSet& hovered,
                    bool only_highlighted, teskui::pennix::Pennix* drawer) const;
  // A sorted copy of the points, nearest to `pointer` (compared with the
  // points times `scale`) first; null when there are none.
  virtual ScreenPointsP GetScreenPointsByDistance(AnalysisEffect& effect, ScalePair scale, PointF pointer) const;
  // Builds the points unless they are built: a new vector in slot order, or
  // none for a frame that has none to show. A derived version fills
  // `screenPoints` and sets `screenPointsValid` the same way.
  virtual void UpdateScreenPoints(AnalysisEffect& effect) const;

  // The row of the feature table shown: current frame - first analysed frame.
  std::int32_t frame = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;
  double pixelAspect = 1.0;
  double trackPointSize = 1.0;
  // Which analysis is shown: its identifier, the tracker settings and the
  // job input, mixed after the label.
  teskcore::utility::HashValue contentHash;
  teskcore::utility::Guid deletedPointsId;
  bool showAutoDeleted = false;
  // The lazily built points; a rebuild stores a new vector, never changes
  // the old one, so copies of the snapshot and earlier holders keep theirs.
  mutable bool screenPointsValid = false;
  mutable ScreenPointsP screenPoints;
  // Positive while a context menu is open over the panel; hover updates
  // then do nothing.
  std::int32_t contextMenuDepth = 0;
};

}  // namespace qel::analysis::effect
