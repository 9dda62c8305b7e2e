/*
 * Scans one row of the table from its start offset to the next row's, so `r` must be below the
 * point count; an empty row finds nothing.
 */
#include "solvix/math/find_block.h"

namespace solvix {

bool find_block(const observation_rows& rows, std::uint64_t r, std::uint64_t c,
                double* observation, double* weight) {
  const std::uint64_t end = rows.observation_offsets[r + 1];
  for (std::uint64_t e = rows.observation_offsets[r]; e < end; ++e) {
    if (rows.observation_cameras[e] != c) continue;
    observation[0] = rows.observations[2 * e];
    observation[1] = rows.observations[2 * e + 1];
    *weight = rows.observation_weights[e];
    return true;
  }
  return false;
}

}  // namespace solvix
