// One track point as the overlay shows it at a frame, the point sets built
// from such points, and the comparisons and orders the overlay uses on them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "teskcore/utility/PointT.h"

namespace qel::analysis::effect {

// Panel (or output) pixels per layer pixel, horizontally and vertically.
using ScalePair = std::pair<float, float>;
using PointF = teskcore::geom::PointT<float>;

struct ScreenPoint {
  float x = 0.0f;  // layer pixels
  float y = 0.0f;
  double size = 1.0;  // marker size factor
  // Picks the colour; its low 32 bits are the slot of a deleted-point key.
  std::uint64_t id = 0;
  std::uint64_t index = 0;
  bool newTrack = false;     // starts a track after the first analysed frame
  bool autoDeleted = false;  // shown only because auto-deleted points are shown

  // Every field equal; a NaN size never is.
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

using ScreenPointVector = std::vector<ScreenPoint>;
// A point set is replaced, never changed in place: holders of an earlier
// pointer keep what they saw. Null and empty mean the same.
using ScreenPointsP = std::shared_ptr<const ScreenPointVector>;

// Same length and, index by index, equal points.
bool ScreenPointVectorsEqual(const ScreenPointVector& a, const ScreenPointVector& b);

// Lexicographic over x, y, size, id, index, newTrack, autoDeleted: the order
// of the band and selection combinations.
bool ScreenPointLess(const ScreenPoint& a, const ScreenPoint& b);

// (rx - a.x·sx)² + (ry - a.y·sy)² < the same for b, in float.
bool ScreenPointDistanceLess(ScalePair scale, PointF reference, const ScreenPoint& a, const ScreenPoint& b);
// Nearest first; points at equal distance come in no particular order.
void SortScreenPointsByDistance(ScreenPointVector& points, ScalePair scale, PointF reference);

// x times the first factor, y times the second; nothing else changes.
void ScaleScreenPoints(ScalePair scale, ScreenPointVector& points);

// The low 32 bits of an id, which the overlay's id sets hold.
inline std::uint32_t LowId(const ScreenPoint& point) { return static_cast<std::uint32_t>(point.id); }

}  // namespace qel::analysis::effect
