#pragma once

#include <compare>
#include <cstdint>

namespace qel::analysis::effect {

// One point of the track table: the absolute frame (row + first analysed
// frame) and the slot (column). Ordered by frame as signed, then by slot as
// unsigned.
struct TrackPointKey {
  std::int32_t frame = 0;
  std::uint32_t slot = 0;

  friend bool operator==(const TrackPointKey&, const TrackPointKey&) = default;
  friend auto operator<=>(const TrackPointKey&, const TrackPointKey&) = default;
};

}  // namespace qel::analysis::effect
