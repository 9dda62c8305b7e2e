/*
 * Looks up one observation by point and camera in rows packed end to end, and checks the
 * coordinates and weight handed back as well as the result.
 */
#include "solvix/math/find_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace solvix {
namespace {

TEST(FindBlock, FirstEntryOfTheCameraInThePointsRow) {
  // Point 0 seen by cameras 2, 5; point 1 by 5, 7, 5 (twice); point 2 by none.
  const std::vector<std::uint64_t> offsets = {0, 2, 5, 5};
  // Point p owns the entries from offsets[p] up to, not including, offsets[p + 1]. Point 1 owns 2
  // to 4, so camera 5 is found at entry 2, not at its repeat in entry 4.
  const std::vector<std::uint64_t> cameras = {2, 5, 5, 7, 5};
  const std::vector<double> xy = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> weights = {0.1, 0.2, 0.3, 0.4, 0.5};
  const observation_rows rows{offsets.data(), cameras.data(), xy.data(), weights.data()};
  struct row {
    std::uint64_t point, camera;
    bool found;
    double x, y, w;
  };
  for (const row t : {row{0, 2, true, 1, 2, 0.1}, row{0, 5, true, 3, 4, 0.2},
                      row{1, 5, true, 5, 6, 0.3}, row{1, 7, true, 7, 8, 0.4},
                      row{0, 7, false, -1, -1, -1}, row{2, 5, false, -1, -1, -1}}) {
    // A miss must leave these at -1.
    double observation[2] = {-1, -1}, weight = -1;
    EXPECT_EQ(find_block(rows, t.point, t.camera, observation, &weight), t.found)
        << t.point << " " << t.camera;
    EXPECT_EQ(observation[0], t.x);
    EXPECT_EQ(observation[1], t.y);
    EXPECT_EQ(weight, t.w);
  }
}

}  // namespace
}  // namespace solvix
