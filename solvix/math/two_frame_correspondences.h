// The correspondences of two frames: the tracks alive at every frame between
// them, with their observations in both.
#pragma once

#include "solvix/math/track_segment.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace solvix {

// Segments [first, last) are ordered by first frame. Cells are the grid rows
// of frames a and b (anything with float x, y). Writes the kept segments'
// table positions, in table order, and their (x, y) in a and in b; returns
// the end of the written positions. The outputs are sized for the whole table.
template <class Cell>
std::uint64_t* gather_two_frame_correspondences(std::int32_t a, std::int32_t b,
                                                const track_segment* first,
                                                const track_segment* last, const Cell* row_a,
                                                const Cell* row_b, std::uint64_t* indices,
                                                std::pair<double, double>* points_a,
                                                std::pair<double, double>* points_b) {
  const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
  const track_segment* s = first;
  while (s != last && s->end_frame <= lo) ++s;
  for (; s != last && s->first_frame <= hi; ++s) {
    if (s->first_frame > lo || s->end_frame <= hi) continue;
    *indices++ = static_cast<std::uint64_t>(s - first);
    const Cell& ca = row_a[s->column];
    const Cell& cb = row_b[s->column];
    *points_a++ = {static_cast<double>(ca.x), static_cast<double>(ca.y)};
    *points_b++ = {static_cast<double>(cb.x), static_cast<double>(cb.y)};
  }
  return indices;
}

}  // namespace solvix
