/*
 * Builds a row-major table of track cells through chained calls and turns it into the feature data
 * an AnalysisState takes. Line computes positions and passes them to Track, which writes through
 * SetCell, so the bounds check sits in one place. Features copies the table as it stands, so cells
 * set after Install do not reach the state.
 */
#include "tests/support/track_table_builder.h"

#include <cstring>

namespace vistrel::testing {

TrackTableBuilder::TrackTableBuilder(std::int32_t first_frame, std::int32_t frames, std::int32_t slots) {
  table_.first_frame = first_frame;
  table_.end_frame = first_frame + frames;
  table_.points = slots;
  table_.cells.assign(static_cast<std::size_t>(frames) * slots, support::TrackCell{});
}

TrackTableBuilder& TrackTableBuilder::Track(std::uint32_t slot, std::int32_t start,
                                            const std::vector<teskcore::geom::PointT<float>>& positions, bool deleted) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // SetCell also drops positions before the table's first row, so a track begun earlier shows
    // continuations there without a start cell.
    const std::int32_t status = i == 0 ? (deleted ? -10 : support::TrackCell::kStart)
                                       : (deleted ? -11 : support::TrackCell::kContinue);
    SetCell(start + static_cast<std::int32_t>(i), slot, {positions[i].x, positions[i].y, status, 0});
  }
  return *this;
}

TrackTableBuilder& TrackTableBuilder::Line(std::uint32_t slot, std::int32_t start, std::int32_t length,
                                           teskcore::geom::PointT<float> from, teskcore::geom::PointT<float> step,
                                           bool deleted) {
  std::vector<teskcore::geom::PointT<float>> positions;
  for (std::int32_t i = 0; i < length; ++i) positions.push_back({from.x + step.x * i, from.y + step.y * i});
  return Track(slot, start, positions, deleted);
}

TrackTableBuilder& TrackTableBuilder::SetCell(std::int32_t frame, std::uint32_t slot, support::TrackCell cell) {
  // The row is taken in 64 bits so that the subtraction cannot overflow. With first_frame 10 and 3
  // slots, frame 12, slot 1 lands in cell 2 * 3 + 1 = 7.
  const std::int64_t row = std::int64_t{frame} - table_.first_frame;
  if (row < 0 || row >= table_.frames() || slot >= static_cast<std::uint32_t>(table_.points)) return *this;
  table_.cells[static_cast<std::size_t>(row) * table_.points + slot] = cell;
  return *this;
}

qel::analysis::AllFeatures TrackTableBuilder::Features() const {
  qel::analysis::AllFeatures features;
  features.NumFeatures = table_.points;
  features.StartFrame = table_.first_frame;
  features.NumFrames = static_cast<std::int32_t>(table_.frames());
  features.features->resize(table_.cells.size());
  // Copies raw bytes, so the element type of features must have the layout of TrackCell.
  std::memcpy(features.features->data(), table_.cells.data(), table_.cells.size() * sizeof(support::TrackCell));
  return features;
}

void TrackTableBuilder::Install(qel::analysis::AnalysisState& state, std::int64_t fps) const {
  Install(state, Features(), fps);
}

void TrackTableBuilder::Install(qel::analysis::AnalysisState& state, const qel::analysis::AllFeatures& features,
                                std::int64_t fps) {
  state.SetFeatures(features);
  state.SetFirstAnalyzedFrame(features.StartFrame);
  qel::analysis::JobInputParameters input = state.GetJobInput();
  input.FieldType = 0;
  // These are exact fractions: at 25 fps, 10 frames from frame 50 give step 1/25, start 2 and
  // duration 2/5. fps must not be 0, which boost::rational refuses by throwing.
  input.StepTime = boost::rational<std::int64_t>(1, fps);
  input.StartTime = boost::rational<std::int64_t>(features.StartFrame, fps);
  input.Duration = boost::rational<std::int64_t>(features.NumFrames, fps);
  state.SetJobInput(input);
}

}  // namespace vistrel::testing
