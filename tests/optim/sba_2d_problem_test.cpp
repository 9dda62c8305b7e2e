// Packing of an n-view adjustment's observations: which cameras see a
// point (end frame exclusive), the compressed rows, the grid cells and the
// weights; the stable compaction helpers.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "solvix/optim/sba_2d_problem.h"

namespace {

using solvix::track_segment;
using solvix::optim::remove_by_key;
using solvix::optim::remove_pairs_by_key;
using solvix::optim::sba_2d_problem;
using cell = solvix::tracking::tracking_feature<float>;

constexpr std::size_t columns = 4;

// A 10-frame grid whose cell (f, c) holds x = 100 f + c + 0.25, y = -f - 0.5 c.
std::vector<cell> make_grid() {
  std::vector<cell> grid(10 * columns);
  for (std::size_t f = 0; f < 10; ++f)
    for (std::size_t c = 0; c < columns; ++c)
      grid[f * columns + c] = {100.0f * f + c + 0.25f, -static_cast<float>(f) - 0.5f * c, 0, 0};
  return grid;
}

TEST(Sba2dProblem, PacksEachPointsObservationsInCameraOrder) {
  const std::vector<std::size_t> frames{1, 3, 5, 7};
  sba_2d_problem problem(frames.data(), frames.data() + frames.size());
  EXPECT_EQ(problem.camera_frames, frames);

  const std::vector<track_segment> segments{
      {2, 0, 3, 7},   // track 0: frames 3 and 5 (7 is the end, excluded)
      {0, 1, 0, 10},  // track 1: all four cameras
      {1, 2, 1, 2},   // track 2: exactly the first frame
      {3, 3, 8, 10},  // track 3: no camera
  };
  const std::vector<std::uint64_t> tracks{0, 1, 2, 3};
  const std::vector<std::pair<double, double>> params{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}};
  const std::vector<cell> grid = make_grid();
  problem.build_observations(tracks.data(), tracks.data() + 4, segments.data(), tracks.data(),
                             params.data(), grid.data(), columns);

  EXPECT_EQ(problem.observation_offsets[0], (std::vector<std::size_t>{0, 2, 6, 7, 7}));
  EXPECT_EQ(problem.observation_cameras[0], (std::vector<std::size_t>{1, 2, 0, 1, 2, 3, 0}));
  EXPECT_EQ(problem.points[0], (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}));
  EXPECT_EQ(problem.observation_weights[0], std::vector<double>(7, 1.0));
  ASSERT_EQ(problem.observations[0].size(), 14u);
  // Track 0 at frame 3, column 2; track 2 at frame 1, column 1.
  EXPECT_EQ(problem.observations[0][0], static_cast<double>(300.0f + 2 + 0.25f));
  EXPECT_EQ(problem.observations[0][1], static_cast<double>(-3.0f - 1.0f));
  EXPECT_EQ(problem.observations[0][12], static_cast<double>(100.0f + 1 + 0.25f));
  EXPECT_EQ(problem.observations[0][13], static_cast<double>(-1.0f - 0.5f));
  for (int g = 1; g < 4; ++g) {
    EXPECT_TRUE(problem.points[g].empty());
    EXPECT_TRUE(problem.observation_offsets[g].empty());
    EXPECT_TRUE(problem.observations[g].empty());
  }
}

TEST(Sba2dProblem, CarriesThreeValuesForSpacePoints) {
  const std::vector<std::size_t> frames{0, 2};
  sba_2d_problem problem(frames.data(), frames.data() + 2);
  const std::vector<track_segment> segments{{0, 0, 0, 3}, {1, 1, 2, 4}};
  const std::vector<std::uint64_t> tracks{0, 1};
  const std::vector<std::array<double, 3>> params{{1, 2, 3}, {4, 5, 6}};
  const std::vector<cell> grid = make_grid();
  // Only the second point: parameters follow its position in the vector.
  problem.build_observations(tracks.data() + 1, tracks.data() + 2, segments.data(),
                             tracks.data(), params.data(), grid.data(), columns);
  EXPECT_EQ(problem.points[0], (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(problem.observation_offsets[0], (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(problem.observation_cameras[0], (std::vector<std::size_t>{1}));
}

TEST(RemoveByKey, CompactsStablyByTheParallelMarks) {
  struct compaction_case {
    std::vector<std::size_t> marks;
    std::vector<std::size_t> kept;
  };
  for (const compaction_case& c :
       {compaction_case{{0, 0, 0, 0}, {10, 11, 12, 13}},
        compaction_case{{1, 1, 1, 1}, {}},
        compaction_case{{0, 1, 0, 1}, {10, 12}},
        compaction_case{{1, 0, 2, 0}, {11, 12, 13}}}) {
    std::vector<std::size_t> values{10, 11, 12, 13};
    std::size_t* end = remove_by_key(values.data(), values.data() + 4, c.marks.data(),
                                     std::size_t{1});
    values.resize(static_cast<std::size_t>(end - values.data()));
    EXPECT_EQ(values, c.kept);
  }

  std::vector<std::pair<double, double>> pts{{1, 2}, {3, 4}, {5, 6}};
  const std::vector<std::size_t> marks{0, 1, 0};
  auto* end = remove_pairs_by_key(pts.data(), pts.data() + 3, marks.data(), 1);
  ASSERT_EQ(end - pts.data(), 2);
  EXPECT_EQ(pts[1], std::make_pair(5.0, 6.0));

  // No marked element: the range's own end comes back.
  std::vector<std::size_t> none{0, 0, 0};
  EXPECT_EQ(remove_pairs_by_key(pts.data(), pts.data() + 3, none.data(), 1), pts.data() + 3);
}

}  // namespace
