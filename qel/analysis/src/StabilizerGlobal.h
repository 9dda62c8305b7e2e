#pragma once
// The holder the TRK export fills from the track table and writes from.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/tracking_feature.h"

namespace solvix::stabilization {

// A growable array of 16-byte track cells.
class FeatureVector {
 public:
  using Cell = solvix::tracking::tracking_feature<float>;

  FeatureVector() = default;

  // Releases the storage and leaves the array empty.
  void Deallocate() { std::vector<Cell>().swap(cells_); }
  // New cells are zero.
  void Resize(std::size_t count) { cells_.resize(count, Cell{0.0f, 0.0f, 0, 0}); }

  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }
  Cell* data() { return cells_.data(); }
  const Cell* data() const { return cells_.data(); }
  Cell& operator[](std::size_t index) { return cells_[index]; }
  const Cell& operator[](std::size_t index) const { return cells_[index]; }

 private:
  std::vector<Cell> cells_;
};

struct stabilizer_global {
  std::uint64_t points_per_frame = 0;
  std::uint64_t frame_count = 0;
  FeatureVector features;  // frame_count rows of points_per_frame cells
};

}  // namespace solvix::stabilization
