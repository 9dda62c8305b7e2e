#pragma once
// Checked reads of a track table: a cell is read only when its row and slot
// lie in the table and the vector holds frames x slots cells.

#include <cstdint>

#include "qel/analysis/records/AllFeatures.h"

namespace qel::analysis {

class TrackTableView {
 public:
  using Cell = solvix::tracking::tracking_feature<float>;

  explicit TrackTableView(const AllFeatures& table)
      : frames_(table.NumFrames), slots_(table.NumFeatures) {
    if (table.features && frames_ >= 0 && slots_ >= 0 &&
        table.features->size() == static_cast<std::uint64_t>(frames_ * slots_)) {
      cells_ = table.features->data();
    } else {
      frames_ = slots_ = 0;
    }
  }

  std::int64_t Frames() const { return frames_; }
  std::int64_t Slots() const { return slots_; }
  bool HasRow(std::int64_t row) const { return row >= 0 && row < frames_; }
  bool Has(std::int64_t row, std::int64_t slot) const { return HasRow(row) && slot >= 0 && slot < slots_; }
  // Only for a row and slot that Has accepts.
  const Cell& At(std::int64_t row, std::int64_t slot) const { return cells_[row * slots_ + slot]; }
  const Cell* Row(std::int64_t row) const { return cells_ + row * slots_; }

 private:
  std::int64_t frames_;
  std::int64_t slots_;
  const Cell* cells_ = nullptr;
};

}  // namespace qel::analysis
