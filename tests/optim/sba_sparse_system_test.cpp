// The sparse bundle adjuster with its reduced camera systems held sparse
// against the same adjuster holding them dense: on a long shot whose tracks
// are short, the same damped and undamped steps to 1e-10 (relative) and the
// same adjustment; and the automatic choice picks the sparse systems there
// and the dense ones where every camera sees every point; and a long shot's
// factor stays within the band of its cameras' order.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "solvix/optim/sba_adjusters.h"
#include "tests/support/sba_line_shot.h"
#include "tests/support/sba_test_peer.h"

namespace solvix::optim {
namespace {

constexpr double kSameStep = 1e-10;

// A shot of ncam cameras whose points are seen by runs of `track`
// consecutive cameras (all of them when track is 0).
vistrel::support::sba_line_shot shot(int ncam, int npts, int track, unsigned seed) {
  const int length = track == 0 ? ncam : track;
  return vistrel::support::sba_line_shot(
      ncam, npts, 0.2,
      [=](int p, std::mt19937&) {
        return std::pair<int, int>{(p * 7919) % (ncam - length + 1), length};
      },
      seed);
}

// The step (J^T J + diag d)^+ b of an adjuster at its start.
std::vector<double> step(euclidean_bundle_adjuster& a, double damping, const std::vector<double>& b) {
  const std::size_t n = a.unknown_count();
  std::vector<double> x(n), f(a.residual_count()), d(n), out(n);
  a.pack_active(x.data());
  peer_of(a).compute_cost(x.data(), f.data());
  peer_of(a).compute_sparse_jacobian(x.data(), f.data());
  std::vector<double> column_norms(n);
  peer_of(a).j_norm(column_norms.data());
  for (std::size_t i = 0; i < n; ++i) d[i] = damping * column_norms[i] * column_norms[i];
  peer_of(a).update_pinv_jtj_diag(d.data());
  EXPECT_FALSE(a.error_flag);
  peer_of(a).pinv_jtj_x(b.data(), out.data());
  EXPECT_FALSE(a.error_flag);
  return out;
}

// Undamped, a long chain of short tracks is conditioned like its scale
// drift: the shot is kept short enough (60 cameras) that backward-stable
// solves agree to 1e-10 there too.
TEST(SbaSparseSystem, LongShotGivesTheDenseSteps) {
  const auto s = shot(60, 800, 10, 3);
  auto dense = s.adjuster(reduced_storage::dense);
  auto sparse = s.adjuster(reduced_storage::sparse);
  ASSERT_FALSE(dense->sparse_reduced_systems());
  ASSERT_TRUE(sparse->sparse_reduced_systems());
  std::mt19937 rng(4);
  std::normal_distribution<double> g;
  std::vector<double> b(dense->unknown_count());
  for (double& v : b) v = g(rng);
  for (const double damping : {0.0, 1e-3, 1.0}) {
    const std::vector<double> d = step(*dense, damping, b), sp = step(*sparse, damping, b);
    EXPECT_EQ(peer_of(*sparse).reduced_method(), reduced_camera_system::method::sparse_cholesky)
        << damping;
    const Eigen::Map<const Eigen::VectorXd> vd(d.data(), static_cast<Eigen::Index>(d.size()));
    const Eigen::Map<const Eigen::VectorXd> vs(sp.data(), static_cast<Eigen::Index>(sp.size()));
    EXPECT_LE((vs - vd).norm(), kSameStep * vd.norm()) << "damping " << damping;
    EXPECT_EQ(peer_of(*sparse).j_fullrank(), peer_of(*dense).j_fullrank());
  }
}

TEST(SbaSparseSystem, AutomaticChoiceFollowsTheFill) {
  EXPECT_TRUE(shot(120, 900, 10, 5).adjuster(reduced_storage::automatic)->sparse_reduced_systems());
  EXPECT_FALSE(shot(30, 200, 0, 6).adjuster(reduced_storage::automatic)->sparse_reduced_systems());
}

// 1,000 cameras, tracks of 20 to 100 frames: the cameras that see the most
// others have rows long enough to pass for the dense rows that the
// fill-reducing ordering orders last, which would fill the factor far
// outside the band the shot's own order keeps it in.
TEST(SbaSparseSystem, ALongShotIsFactoredWithinItsBand) {
  const int ncam = 1000;
  const vistrel::support::sba_line_shot s(
      ncam, 3000, 0.05,
      [&](int, std::mt19937& rng) {
        const int length = std::uniform_int_distribution<int>(20, 100)(rng);
        return std::pair<int, int>{std::uniform_int_distribution<int>(0, ncam - length)(rng),
                                   length};
      },
      9);
  auto a = s.adjuster(reduced_storage::sparse);
  ASSERT_TRUE(a->sparse_reduced_systems());
  const reduced_camera_system& system = peer_of(*a).reduced_system();
  const reduced_pattern& pattern = system.pattern();
  // In the shot's own order the factor's column j holds the rows i >= j
  // whose first entry is at most j: its envelope.
  const std::size_t n = static_cast<std::size_t>(system.order());
  std::vector<double> column_count(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = static_cast<std::size_t>(
        pattern.row_index[static_cast<std::size_t>(pattern.column_start[i])]);
    for (std::size_t j = first; j <= i; ++j) column_count[j] += 1.0;
  }
  double envelope_flops = 0.0;
  for (const double c : column_count) envelope_flops += c * c;
  // Ordered by the busiest cameras last: 2.9 times.
  EXPECT_LE(system.sparse_factor_flops(), 1.1 * envelope_flops);
}

// The whole adjustment from a disturbed start ends at the same cameras.
TEST(SbaSparseSystem, AdjustmentEndsWhereTheDenseOneDoes) {
  auto s = shot(60, 500, 8, 7);
  std::mt19937 rng(8);
  std::normal_distribution<double> g;
  for (std::size_t i = 0; i < s.coords.size(); ++i) s.coords[i] += 0.02 * g(rng);
  std::vector<double> ends[2];
  for (int k = 0; k < 2; ++k) {
    auto a = s.adjuster(k == 0 ? reduced_storage::dense : reduced_storage::sparse);
    const std::int32_t level = 0;
    a->solve(s.group(), {}, {{1000.0, 0.0, 0.0, 1.0}, 7}, s.cameras.data(), s.cameras.size(),
             true, 50, &level, [] {});
    ASSERT_FALSE(a->error_flag);
    ends[k] = a->parameters;
  }
  ASSERT_EQ(ends[0].size(), ends[1].size());
  double worst = 0.0;
  for (std::size_t i = 0; i < ends[0].size(); ++i)
    worst = std::max(worst, std::abs(ends[0][i] - ends[1][i]) / (1.0 + std::abs(ends[0][i])));
  EXPECT_LT(worst, 1e-7);
}

}  // namespace
}  // namespace solvix::optim
