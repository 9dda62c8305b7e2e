// The adjust-and-retriangulate loop shared by the calibrated and the
// projective two-view reconstructions.
#pragma once

#include <algorithm>
#include <cstdint>

#include "solvix/math/log.h"
#include "solvix/reconstruction/twoview_status.h"

namespace solvix {

inline std::uint64_t count_flags(const std::uint32_t* flags, std::uint64_t n) {
  return static_cast<std::uint64_t>(std::count(flags, flags + n, 1u));
}

// adjust(c) runs one bundle adjustment over the c flagged correspondences and
// stores the adjusted cameras (false: it failed); retriangulate() rewrites
// every flag against those cameras (false: no epipoles). The loop stops when
// the count is unchanged, after three cycles in a row that each gained
// exactly one inlier, or when the cycle counter reaches cycle_limit (0 sets
// no limit). `function` names the caller in the failure lines.
// Returns ok, adjustment_failed, epipoles_after_adjustment_failed or
// too_few_points (10 inliers or fewer, checked before every adjustment and
// once more after the last cycle, so a loop that ends on its limit never
// reports success on too few points).
template <class Adjust, class Retriangulate>
twoview_status adjustment_cycles(const char* function, const std::uint32_t* flags, std::uint64_t n,
                      std::uint64_t cycle_limit, Adjust&& adjust, Retriangulate&& retriangulate) {
  std::uint64_t cycles = 0, streak = 0;
  for (;;) {
    const std::uint64_t c = count_flags(flags, n);
    if (c <= 10) {
      log_printf("%s(): too few points (%d) for bundle adjustment\n", function,
                 static_cast<int>(c));
      return twoview_status::too_few_points;
    }
    if (!adjust(c)) {
      log_printf("%s(): bundle adjustment solver failed.\n", function);
      return twoview_status::adjustment_failed;
    }
    if (!retriangulate()) {
      log_printf("%s(): f_matrix_epipole_solver solver failed.\n", function);
      return twoview_status::epipoles_after_adjustment_failed;
    }
    const std::uint64_t c2 = count_flags(flags, n);
    ++cycles;
    streak = c2 == c + 1 ? streak + 1 : 0;
    if (cycles == cycle_limit || c2 == c || streak > 2) {
      if (c2 <= 10) {
        log_printf("%s(): too few points (%d) for bundle adjustment\n", function,
                   static_cast<int>(c2));
        return twoview_status::too_few_points;
      }
      return twoview_status::ok;
    }
  }
}

}  // namespace solvix
