// The Schur assembly of the sparse bundle adjuster (by tiles for long
// tracks, pair by pair of observations for short ones), in dense and in
// sparse storage, against a plain per-point reference: J is read back row by row through jtf, and
// S = H_cc + D_c - sum_p H_cp (H_pp + D_p)^-1 H_pc is formed densely by
// Eigen, one point at a time.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/support/sba_test_peer.h"

namespace solvix::optim {
namespace {

constexpr double kRelativeTolerance = 1e-12;

struct point_set {
  std::vector<double> coords, obs;
  std::vector<std::size_t> offsets{0}, cams;

  sba_point_group group(std::size_t values) const {
    if (cams.empty()) return {};
    return {coords.data(), coords.size() / values, offsets.data(), cams.data(), obs.data(),
            nullptr};
  }
};

struct scene {
  std::vector<sba_euclidean_camera> cameras;
  point_set points, directions;
};

// Cameras along x looking down +z. The points' camera sets are runs of
// every length from 2 to all cameras, many repeated, some with gaps; a few
// direction points are seen by runs too.
scene make_scene(std::uint32_t id, const std::vector<std::uint64_t>& modes) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  scene s;
  const int ncam = static_cast<int>(modes.size());
  // Longer rigs keep the ten-camera rig's extent, so every point stays well seen.
  const double spacing = 10.0 / std::max(10, ncam);
  for (int c = 0; c < ncam; ++c) {
    const double w[3] = {0.04 * u(rng), -0.08 * spacing * c, 0.03 * u(rng)};
    double R[9];
    rodrigues(w, R);
    const double t[3] = {-0.6 * spacing * c, 0.2 * u(rng), 0.3 * u(rng)};
    s.cameras.emplace_back(R, t, camera_intrinsics{900.0 + 15 * c, 320.0, 240.0, 1.0}, id,
                           modes[static_cast<std::size_t>(c)]);
  }
  auto observe = [&](point_set& set, const std::vector<int>& seen, auto&& project) {
    for (const int c : seen) {
      double r[2];
      project(s.cameras[static_cast<std::size_t>(c)], r);
      set.obs.push_back(r[0] + noise(rng));
      set.obs.push_back(r[1] + noise(rng));
      set.cams.push_back(static_cast<std::size_t>(c));
    }
    set.offsets.push_back(set.cams.size());
  };
  const double zero[2] = {0.0, 0.0};
  auto add_point = [&](const std::vector<int>& seen) {
    const double X[3] = {0.3 * spacing * (seen.front() + seen.back()) + u(rng), 1.5 * u(rng),
                         5.0 + 2.0 * u(rng)};
    s.points.coords.insert(s.points.coords.end(), X, X + 3);
    observe(s.points, seen, [&](const sba_euclidean_camera& c, double* r) {
      sba_euclidean_model::residual(c, X, zero, 1.0, r);
    });
  };
  auto run = [](int first, int last, int step) {
    std::vector<int> seen;
    for (int c = first; c <= last; c += step) seen.push_back(c);
    if (seen.back() != last) seen.push_back(last);
    return seen;
  };
  for (int p = 0; p < 48; ++p) {
    const int first = (p * 7) % (ncam - 1);
    const int length = 2 + (p * 5) % (ncam - 1);
    add_point(run(first, std::min(ncam - 1, first + length - 1), 1));
  }
  for (int p = 0; p < 12; ++p) add_point(run(2, 6, 1));  // one span, many points
  add_point(run(0, ncam - 1, 1));
  add_point(run(0, ncam - 1, 3));
  add_point({1, ncam - 2});
  // Cameras out of order, and one camera seen twice.
  add_point({5, 3, 4});
  add_point({2, 4, 2, 3});
  for (int p = 0; p < 4; ++p) {
    const double angles[2] = {0.3 * u(rng), 1.25 + 0.05 * u(rng)};
    s.directions.coords.insert(s.directions.coords.end(), angles, angles + 2);
    observe(s.directions, run(p, p + 3 + p, 1), [&](const sba_euclidean_camera& c, double* r) {
      sba_euclidean_model::direction_residual(c, angles, zero, 1.0, r);
    });
  }
  return s;
}

struct assembly_case {
  const char* name;
  std::uint32_t id;
  std::vector<std::uint64_t> modes;
};

class SchurAssembly
    : public ::testing::TestWithParam<std::tuple<assembly_case, reduced_storage>> {};

TEST_P(SchurAssembly, EqualsPerPointReference) {
  const assembly_case& c = std::get<0>(GetParam());
  const scene s = make_scene(c.id, c.modes);
  euclidean_bundle_adjuster adjuster;
  adjuster.storage = std::get<1>(GetParam());
  adjuster.setup(s.points.group(3), {}, s.directions.group(2), {},
                 shared_intrinsics{{950.0, 320.0, 240.0, 1.0}, c.id}, s.cameras.data(),
                 s.cameras.size());
  adjuster.progress = [] {};
  auto linearise = [&](std::vector<double>& x, std::vector<double>& f) {
    x.assign(adjuster.unknown_count(), 0.0);
    f.assign(adjuster.residual_count(), 0.0);
    adjuster.pack_active(x.data());
    peer_of(adjuster).compute_cost(x.data(), f.data());
    peer_of(adjuster).compute_sparse_jacobian(x.data(), f.data());
  };
  // Short tracks go pair by pair and long ones by tiles, within one tile
  // as across several: every case takes both ways.
  const std::size_t paired = peer_of(adjuster).paired_point_count();
  EXPECT_GT(paired, 0u);
  EXPECT_LT(paired, s.points.coords.size() / 3 + s.directions.coords.size() / 2);
  std::vector<double> x, f;
  // A first round with every point, as before a restart, so the dropped
  // points leave stale blocks behind.
  linearise(x, f);
  ASSERT_FALSE(adjuster.error_flag);
  std::vector<double> first_damping(x.size(), 1.0);
  peer_of(adjuster).update_pinv_jtj_diag(first_damping.data());
  ASSERT_FALSE(adjuster.error_flag);
  // Dropped: one point of the repeated span, one long point, one direction.
  const std::size_t free_points = s.points.coords.size() / 3;
  const std::vector<std::size_t> dropped = {50, free_points - 5, free_points + 1};
  for (const std::size_t p : dropped) adjuster.exclude(p);
  linearise(x, f);
  ASSERT_FALSE(adjuster.error_flag);

  const std::size_t n = adjuster.unknown_count(), m = adjuster.residual_count();
  const std::size_t ns = adjuster.reduced_order();

  // Row r of J is J^T e_r.
  Eigen::MatrixXd J(m, n);
  std::vector<double> e(m, 0.0), row(n);
  for (std::size_t r = 0; r < m; ++r) {
    e[r] = 1.0;
    peer_of(adjuster).jtf(e.data(), row.data());
    e[r] = 0.0;
    for (std::size_t j = 0; j < n; ++j) J(r, j) = row[j];
  }
  const Eigen::MatrixXd H = J.transpose() * J;

  // Active free points in the engine's layout: 3D points, then directions.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;  // offset, size
  std::size_t at = ns;
  for (std::size_t p = 0; p < free_points + s.directions.coords.size() / 2; ++p) {
    const std::size_t dim = p < free_points ? 3 : 2;
    if (std::find(dropped.begin(), dropped.end(), p) != dropped.end()) continue;
    blocks.emplace_back(at, dim);
    at += dim;
  }
  ASSERT_EQ(at, n);

  for (const double damping : {0.0, 0.3}) {
    Eigen::VectorXd d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = damping * (1.0 + H(i, i));
    std::vector<double> dv(d.data(), d.data() + n);
    peer_of(adjuster).update_pinv_jtj_diag(dv.data());
    ASSERT_FALSE(adjuster.error_flag);
    // Factoring overwrote S; assemble it again and keep it.
    ASSERT_TRUE(peer_of(adjuster).assemble_reduced_system(dv.data()));
    reduced_camera_system& system = peer_of(adjuster).reduced_system();
    ASSERT_EQ(system.is_sparse(), adjuster.storage == reduced_storage::sparse);
    std::vector<double> sparse_as_dense;
    if (system.is_sparse()) {
      // Entries off the pattern stay zero; the stored upper triangle is mirrored.
      sparse_as_dense.assign(ns * ns, 0.0);
      const reduced_pattern& pattern = system.pattern();
      for (std::size_t j = 0; j < ns; ++j)
        for (int k = pattern.column_start[j]; k < pattern.column_start[j + 1]; ++k) {
          const auto i = static_cast<std::size_t>(pattern.row_index[static_cast<std::size_t>(k)]);
          sparse_as_dense[i * ns + j] = sparse_as_dense[j * ns + i] =
              system.sparse_values()[k];
        }
    }
    const double* S = system.is_sparse() ? sparse_as_dense.data() : system.matrix();

    Eigen::MatrixXd expected = H.topLeftCorner(ns, ns);
    expected.diagonal() += d.head(ns);
    for (const auto& [offset, dim] : blocks) {
      Eigen::MatrixXd V = H.block(offset, offset, dim, dim);
      V.diagonal() += d.segment(offset, dim);
      const Eigen::MatrixXd W = H.block(0, offset, ns, dim);
      expected -= W * V.inverse() * W.transpose();
    }
    // Entries are judged against the scales of their two unknowns, which
    // bound every term subtracted from them.
    for (std::size_t i = 0; i < ns; ++i)
      for (std::size_t j = 0; j < ns; ++j) {
        const double scale = std::sqrt((H(i, i) + d[i]) * (H(j, j) + d[j]));
        EXPECT_LE(std::fabs(S[i * ns + j] - expected(i, j)), kRelativeTolerance * scale)
            << "damping " << damping << " entry (" << i << ", " << j << ")";
        EXPECT_EQ(S[i * ns + j], S[j * ns + i]) << i << ", " << j;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SchurAssembly,
    ::testing::Combine(::testing::Values(
        assembly_case{"focal_per_camera", 7, {0, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
        assembly_case{"shared_focal", 9, {0, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
        assembly_case{"shared_focal_and_centre", 5, {0, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
        assembly_case{"known_intrinsics_fixed_camera_inside", 39, {2, 2, 2, 0, 2, 2, 2, 2, 2, 1}},
        // 90 cameras of 7 unknowns: tiles end inside camera blocks, and the
        // far side takes two windows.
        assembly_case{"several_tiles_and_windows", 7,
                      [] {
                        std::vector<std::uint64_t> modes(90, 2);
                        modes.front() = 0;
                        modes.back() = 1;
                        return modes;
                      }()}),
                       ::testing::Values(reduced_storage::dense, reduced_storage::sparse)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).name) +
             (std::get<1>(param_info.param) == reduced_storage::sparse ? "_sparse" : "_dense");
    });

}  // namespace
}  // namespace solvix::optim
