// homography_ba: the homography bundle adjuster of the planar solve on
// ground-plane truth, at 10, 30 and 60 cameras with 1000, 2000 and 3000
// plane points, each point seen by a run of 5 to 15 consecutive cameras.
//
// Per size: one engine iteration by its parts (the Jacobian with the normal
// equations, J^T f, the undamped reduced system, both of its solves), its
// allocations, and the same iteration with the reduced system forced onto
// DGELSS, the two steps compared; then the planar solve's adjustment with
// rejection (nview_bundle_adjustment_homography) from a start perturbed by
// about 0.5 px, and the adjuster's own driver on the same start with its
// solves per iteration and how each reduced system was factored. Medians of
// repeated runs; the last line is the JSON of the largest size.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "bench/allocation_counter.h"
#include "bench/process_report.h"
#include "solvix/optim/planar_adjusters/planar_adjusters.h"
#include "solvix/optim/sba_adjusters.h"
#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"
#include "tests/support/planar_truth.h"
#include "tests/support/sba_test_peer.h"
#include "tests/support/scene.h"

namespace {

using clock_type = std::chrono::steady_clock;
namespace support = vistrel::support;
using solvix::optim::peer_of;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A mode-3 reconstruction of K cameras at frames 0..K-1 and P plane points
// of the ground, each its own track and grid column, with exact
// observations; the cameras and points of the start perturbed by about
// 0.5 px.
struct workload {
  solvix::nview_reconstruction start;
  std::vector<solvix::track_segment> segments;
  std::vector<solvix::observation_cell> grid;
  std::size_t columns = 0;
};

workload make_workload(int K, int P) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::planar;
  scene.frames = 4 * K;
  scene.focal = 1600.0;
  scene.ground_depth = 1.6;
  scene.tilt_degrees = 45.0;
  scene.pitch_degrees = 15.0;
  scene.pan_degrees = 60.0 * K / 60.0;
  scene.roll_degrees = 5.0;
  scene.travel = 12.0 * K / 60.0;
  scene.points = 10;
  scene.slots = 10;
  scene.noise_sigma = 0.0;
  scene.seed = 1;
  const support::Shot shot = support::make_shot(scene);
  const support::PlanarTruth truth = support::planar_truth(shot, 0);

  workload w;
  w.columns = static_cast<std::size_t>(P);
  w.grid.assign(static_cast<std::size_t>(K) * w.columns, {0.0f, 0.0f, -1, 0});
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  solvix::nview_reconstruction& r = w.start;
  r.mode = solvix::mode_planar;
  r.ref0_index = 0;
  std::vector<Eigen::Matrix3d> H(static_cast<std::size_t>(K));
  for (int c = 0; c < K; ++c) {
    const support::PinholeCamera& cam = shot.cameras[static_cast<std::size_t>(4 * c)];
    H[static_cast<std::size_t>(c)] = c == 0 ? Eigen::Matrix3d::Identity() : truth.normalised_homography(4 * c);
    double block[12] = {};
    for (int i = 0; i < 9; ++i)
      block[i] = H[static_cast<std::size_t>(c)](i / 3, i % 3) + (c == 0 ? 0.0 : 3e-4 * g(rng));
    r.cameras[static_cast<std::size_t>(c)] = solvix::nview_camera(0, {cam.f, cam.cx, cam.cy, cam.aspect}, block);
  }
  for (int p = 0; p < P; ++p) {
    const int length = std::min(K, 5 + static_cast<int>(u(rng) * 11.0));
    const int first = static_cast<int>(u(rng) * (K - length + 1));
    // A ground point in view of the run's middle camera.
    const support::PinholeCamera& mid = shot.cameras[static_cast<std::size_t>(4 * (first + length / 2))];
    Eigen::Vector3d X;
    for (;;) {
      const Eigen::Vector3d ray = mid.ray({u(rng) * 1920.0, (0.3 + 0.7 * u(rng)) * 1080.0});
      if (ray.y() <= 1e-3) continue;
      X = mid.C + (scene.ground_depth - mid.C.y()) / ray.y() * ray;
      break;
    }
    const Eigen::Vector2d xy = truth.plane_point(shot, X);
    w.segments.push_back({p, p, first, first + length});
    r.points2d.emplace_back(xy.x() + 3e-4 * g(rng), xy.y() + 3e-4 * g(rng));
    r.points2d_tracks.push_back(static_cast<std::uint64_t>(p));
    for (int c = first; c < first + length; ++c) {
      const support::PinholeCamera& cam = shot.cameras[static_cast<std::size_t>(4 * c)];
      const Eigen::Vector3d h = H[static_cast<std::size_t>(c)] * Eigen::Vector3d(xy.x(), xy.y(), 1.0);
      const Eigen::Vector2d px = cam.pixel_of_camera_point(h);
      w.grid[static_cast<std::size_t>(c) * w.columns + static_cast<std::size_t>(p)] = {
          static_cast<float>(px.x()), static_cast<float>(px.y()), c == first ? 1 : 0, 0};
    }
  }
  return w;
}

struct iteration_figures {
  double jacobian = 0, jtf = 0, reduced = 0, solves = 0, total = 0;
  std::uint64_t allocations = 0;
  std::vector<double> step;
  std::vector<double> x;     // where the iteration was taken
  std::int64_t rank = 0;     // of the undamped reduced system
  std::size_t cameras = 0;   // free camera blocks, 9 unknowns each, first
};

// A step less its part along each free camera's own homography (at x), the
// null space of the undamped system that no residual sees.
std::vector<double> off_null_space(const iteration_figures& f) {
  std::vector<double> s = f.step;
  for (std::size_t c = 0; c < f.cameras; ++c) {
    const double* h = f.x.data() + 9 * c;
    double* d = s.data() + 9 * c;
    double hh = 0.0, hd = 0.0;
    for (int i = 0; i < 9; ++i) hh += h[i] * h[i], hd += h[i] * d[i];
    for (int i = 0; i < 9; ++i) d[i] -= hd / hh * h[i];
  }
  return s;
}

std::vector<std::size_t> solved_frames(const solvix::nview_reconstruction& r) {
  std::vector<std::size_t> frames;
  for (const auto& entry : r.cameras) frames.push_back(entry.first);
  return frames;
}

// The workload's start as the homography adjuster takes it: one camera per
// solved frame, the first held fixed, and the observations of its points.
struct adjuster_start {
  std::vector<std::size_t> frames;
  std::vector<solvix::optim::homography_camera> cameras;
  solvix::optim::sba_2d_problem problem;

  explicit adjuster_start(const workload& w)
      : frames(solved_frames(w.start)), problem(frames.data(), frames.data() + frames.size()) {
    const solvix::nview_reconstruction& r = w.start;
    for (const auto& [frame, c] : r.cameras) {
      cameras.push_back({c.focal, c.cx, c.cy, c.aspect, c.rotation, frame == 0 ? 0u : 1u});
    }
    problem.build_observations(r.points2d_tracks.data(), r.points2d_tracks.data() + r.points2d_tracks.size(),
                               w.segments.data(), r.points2d_tracks.data(), r.points2d.data(), w.grid.data(),
                               w.columns);
  }
  adjuster_start(const adjuster_start&) = delete;
  adjuster_start& operator=(const adjuster_start&) = delete;
};

// One engine iteration at the start, by its parts, repeated; the reduced
// system by the null basis or by DGELSS.
iteration_figures time_iteration(const workload& w, bool null_basis, int repeats) {
  adjuster_start start(w);
  solvix::optim::homography_bundle_adjuster a;
  solvix::shared_intrinsics none;
  none.camera_model = 39;
  a.setup({}, {}, solvix::optim::problem_group(start.problem, solvix::optim::point_group::free_points, 2), {}, none, start.cameras.data(),
          start.cameras.size());
  a.progress = [] {};
  a.use_null_basis = null_basis;
  const std::size_t n = a.unknown_count(), m = a.residual_count();
  std::vector<double> x(n), f(m), g(n), d(n, 0.0), out(n), quadratic_b(n);
  a.pack_active(x.data());
  peer_of(a).compute_cost(x.data(), f.data());

  std::vector<double> jac, jtf, reduced, solves, total;
  iteration_figures fig;
  for (int k = 0; k < repeats; ++k) {
    const std::uint64_t a0 = vistrel::bench::allocation_count();
    const auto t0 = clock_type::now();
    peer_of(a).compute_sparse_jacobian(x.data(), f.data());
    const auto t1 = clock_type::now();
    peer_of(a).jtf(f.data(), g.data());
    const auto t2 = clock_type::now();
    peer_of(a).update_pinv_jtj_diag(d.data());
    const auto t3 = clock_type::now();
    peer_of(a).pinv_jtj_x(g.data(), out.data());
    for (std::size_t i = 0; i < n; ++i) quadratic_b[i] = out[i];
    peer_of(a).pinv_jtj_quadratic(quadratic_b.data());
    const auto t4 = clock_type::now();
    fig.allocations += vistrel::bench::allocation_count() - a0;
    auto ms = [](clock_type::time_point p, clock_type::time_point q) {
      return 1e3 * std::chrono::duration<double>(q - p).count();
    };
    jac.push_back(ms(t0, t1));
    jtf.push_back(ms(t1, t2));
    reduced.push_back(ms(t2, t3));
    solves.push_back(ms(t3, t4));
    total.push_back(ms(t0, t4));
  }
  fig.jacobian = median(jac);
  fig.jtf = median(jtf);
  fig.reduced = median(reduced);
  fig.solves = median(solves);
  fig.total = median(total);
  fig.step = out;
  fig.x = x;
  fig.rank = peer_of(a).reduced_system().rank();
  fig.cameras = a.reduced_order() / 9;
  if (a.error_flag) std::printf("  (the adjuster flagged an error)\n");
  return fig;
}

const char* method_names[5] = {"none", "cholesky", "bunch_kaufman", "svd", "sparse_cholesky"};

}  // namespace

int main() {
  const int sizes[3][2] = {{10, 1000}, {30, 2000}, {60, 3000}};
  char json[512] = "";
  for (const auto& size : sizes) {
    const int K = size[0], P = size[1];
    const workload w = make_workload(K, P);
    std::printf("%d cameras, %d points:\n", K, P);
    const int repeats = K >= 60 ? 7 : 15;
    const iteration_figures fast = time_iteration(w, true, repeats);
    const iteration_figures slow = time_iteration(w, false, K >= 60 ? 3 : 7);
    double worst = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < fast.step.size(); ++i) {
      worst = std::max(worst, std::fabs(fast.step[i] - slow.step[i]));
      largest = std::max(largest, std::fabs(slow.step[i]));
    }
    const double step_difference = largest > 0.0 ? worst / largest : 0.0;
    const std::vector<double> fast_off = off_null_space(fast), slow_off = off_null_space(slow);
    double worst_off = 0.0, largest_off = 0.0;
    for (std::size_t i = 0; i < fast_off.size(); ++i) {
      worst_off = std::max(worst_off, std::fabs(fast_off[i] - slow_off[i]));
      largest_off = std::max(largest_off, std::fabs(slow_off[i]));
    }
    const double off_difference = largest_off > 0.0 ? worst_off / largest_off : 0.0;
    std::printf("  iteration %.2f ms (Jacobian and normal equations %.2f, J^T f %.2f, reduced system "
                "%.2f, both solves %.2f), %llu allocations in %d iterations\n",
                fast.total, fast.jacobian, fast.jtf, fast.reduced, fast.solves,
                static_cast<unsigned long long>(fast.allocations), repeats);
    std::printf("  on DGELSS: iteration %.2f ms (reduced system %.2f, both solves %.2f); steps differ "
                "by %.2e of the largest, %.2e outside the free scales; rank %lld (null basis %lld of %zu)\n",
                slow.total, slow.reduced, slow.solves, step_difference, off_difference,
                static_cast<long long>(slow.rank), static_cast<long long>(fast.rank),
                9 * fast.cameras);

    // The planar solve's adjustment with rejection, from the start.
    std::vector<double> wrapper;
    for (int k = 0; k < (K >= 60 ? 3 : 5); ++k) {
      solvix::nview_reconstruction r = w.start;
      const auto t0 = clock_type::now();
      const int result = solvix::nview_bundle_adjustment_homography(r, w.segments.data(), w.grid.data(),
                                                                    w.columns, 20, 3, [] {});
      wrapper.push_back(seconds_since(t0));
      if (result != 0) std::printf("  adjustment failed\n");
    }
    // The driver on the same start, for its counts.
    {
      adjuster_start start(w);
      solvix::optim::homography_bundle_adjuster a;
      const std::int32_t level = 3;
      solvix::optim::solve_nview_homography(a, start.problem, start.cameras.data(), true, 20, &level, [] {});
      const double iterations = static_cast<double>(std::max<std::uint64_t>(a.control.iter, 1));
      std::printf("  adjustment %.3f s; driver: %llu iterations, %.1f Xinv_b per iteration, factored",
                  median(wrapper), static_cast<unsigned long long>(a.control.iter),
                  static_cast<double>(a.statistics.solves) / iterations);
      for (int mth = 1; mth < 5; ++mth)
        std::printf(" %s %llu", method_names[mth], static_cast<unsigned long long>(a.statistics.factored[mth]));
      std::printf("\n");
    }
    std::snprintf(json, sizeof json,
                  "{\"cameras\":%d,\"points\":%d,\"iteration_ms\":%.3f,\"dgelss_iteration_ms\":%.3f,"
                  "\"wrapper_seconds\":%.4f,\"max_step_difference\":%.3g,"
                  "\"max_step_difference_off_null_space\":%.3g,\"allocations\":%llu,%s}",
                  K, P, fast.total, slow.total, median(wrapper), step_difference, off_difference,
                  static_cast<unsigned long long>(fast.allocations),
                  vistrel::bench::blas_json_fields().c_str());
  }
  std::printf("%s\n", json);
  return 0;
}
