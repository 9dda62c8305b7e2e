#pragma once
// Status codes of a track-table cell. A track is a start followed by
// continuations in one slot over consecutive rows.

#include <cstdint>

#include "solvix/math/tracking_feature.h"

namespace qel::analysis {

inline constexpr std::int32_t kTrackStart = 1;          // 1 or more starts a track
inline constexpr std::int32_t kTrackContinues = 0;
inline constexpr std::int32_t kDeletedTrackStart = -10;
inline constexpr std::int32_t kDeletedContinuation = -11;

namespace TrackingFeature {

// A cell that starts a track, deleted or not.
inline bool IsLive(std::int32_t status) { return status >= kTrackStart || status == kDeletedTrackStart; }
inline bool IsDeleted(std::int32_t status) {
  return status == kDeletedTrackStart || status == kDeletedContinuation;
}
inline bool IsLive(const solvix::tracking::tracking_feature<float>& cell) { return IsLive(cell.status); }
inline bool IsDeleted(const solvix::tracking::tracking_feature<float>& cell) { return IsDeleted(cell.status); }

}  // namespace TrackingFeature
}  // namespace qel::analysis
