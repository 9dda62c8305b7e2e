// Track tables for overlay tests, made track by track: a start cell (1, or
// -10 for a deleted track), continuations (0, or -11), empty cells (-1)
// elsewhere; installed in an analysis state with a job input of one frame
// per host frame.
#pragma once

#include <cstdint>
#include <vector>

#include "qel/analysis/src/AnalysisState.h"
#include "teskcore/utility/PointT.h"
#include "tests/support/track_cell.h"

namespace vistrel::testing {

class TrackTableBuilder {
 public:
  // Rows for layer frames first_frame .. first_frame + frames - 1.
  TrackTableBuilder(std::int32_t first_frame, std::int32_t frames, std::int32_t slots);

  // One position per frame from layer frame `start` on; positions past the
  // table's last row are dropped.
  TrackTableBuilder& Track(std::uint32_t slot, std::int32_t start, const std::vector<teskcore::geom::PointT<float>>& positions,
                           bool deleted = false);
  // A straight track moving `step` per frame from `from`, `length` frames long.
  TrackTableBuilder& Line(std::uint32_t slot, std::int32_t start, std::int32_t length, teskcore::geom::PointT<float> from,
                          teskcore::geom::PointT<float> step, bool deleted = false);
  TrackTableBuilder& SetCell(std::int32_t frame, std::uint32_t slot, support::TrackCell cell);

  const support::TrackTable& Table() const { return table_; }
  qel::analysis::AllFeatures Features() const;
  // The table as the state's tracks, its first frame as the first analysed
  // frame, and a job input stepping 1/fps seconds a frame.
  void Install(qel::analysis::AnalysisState& state, std::int64_t fps = 25) const;
  // The same for a table made elsewhere.
  static void Install(qel::analysis::AnalysisState& state, const qel::analysis::AllFeatures& features,
                      std::int64_t fps = 25);

 private:
  support::TrackTable table_;
};

}  // namespace vistrel::testing
