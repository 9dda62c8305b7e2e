#pragma once

#include <cstdint>

namespace qel::analysis {

// Flags of AnalysisState::SetDeletedPointsIdentifiers and kinds of
// GetDeletedPointsIdentifier.
inline constexpr std::uint32_t kDeletedPointsSolved = 1;   // solved, marks the state changed, and applied
inline constexpr std::uint32_t kDeletedPointsApplied = 2;  // applied only
inline constexpr std::uint32_t kDeletedPointsEveryKind = kDeletedPointsSolved | kDeletedPointsApplied;

}  // namespace qel::analysis
