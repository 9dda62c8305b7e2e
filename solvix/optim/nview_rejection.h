// Removal of the points an n-view adjustment excluded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvix/math/nview_reconstruction.h"

namespace solvix::optim {

// Logs "Rejected by SBA: %d\n" per excluded point (its track), merges them
// into the removed-point log with reason 2 and drops them from the point
// and track vectors, keeping the order. Returns how many there were.
std::size_t reject_excluded_points(nview_reconstruction& reconstruction,
                                   const std::vector<std::uint64_t>& excluded);

}  // namespace solvix::optim
