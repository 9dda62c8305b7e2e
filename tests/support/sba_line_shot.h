// A long synthetic shot for the sparse bundle adjuster, header only: cameras
// along x looking down +z, a focal length each (camera model 7, camera 0
// fixed, the last one free in direction only), and points each seen by one
// run of consecutive cameras, with 0.5 px noise.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"

namespace vistrel::support {

struct sba_line_shot {
  std::vector<solvix::optim::sba_euclidean_camera> cameras;
  std::vector<double> coords, obs;
  std::vector<std::size_t> offsets{0}, cams;

  // run(p, rng) gives point p's first camera and its number of cameras.
  using run_of = std::function<std::pair<int, int>(int, std::mt19937&)>;

  sba_line_shot(int ncam, int npts, double spacing, const run_of& run, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    const solvix::camera_intrinsics k{1000.0, 0.0, 0.0, 1.0};
    for (int c = 0; c < ncam; ++c) {
      const double w[3] = {0.01 * u(rng), 0.01 * u(rng), 0.01 * u(rng)};
      double R[9];
      solvix::rodrigues(w, R);
      const double t[3] = {-spacing * c, 0.02 * u(rng), 0.02 * u(rng)};
      cameras.emplace_back(R, t, k, 7, c == 0 ? 0 : c == ncam - 1 ? 1 : 2);
    }
    for (int p = 0; p < npts; ++p) {
      const auto [first, length] = run(p, rng);
      const double X[3] = {spacing * (first + 0.5 * length) + u(rng), 0.8 * u(rng),
                           6.0 + 2.0 * u(rng)};
      coords.insert(coords.end(), X, X + 3);
      for (int c = first; c < first + length; ++c) {
        double r[2];
        const double zero[2] = {0.0, 0.0};
        solvix::optim::sba_euclidean_model::residual(cameras[static_cast<std::size_t>(c)], X,
                                                     zero, 1.0, r);
        obs.push_back(r[0] + noise(rng));
        obs.push_back(r[1] + noise(rng));
        cams.push_back(static_cast<std::size_t>(c));
      }
      offsets.push_back(cams.size());
    }
  }

  solvix::optim::sba_point_group group() const {
    return {coords.data(), coords.size() / 3, offsets.data(), cams.data(), obs.data(), nullptr};
  }

  // An adjuster set up on the shot with the given storage of its systems.
  std::unique_ptr<solvix::optim::euclidean_bundle_adjuster> adjuster(
      solvix::optim::reduced_storage storage) const {
    auto a = std::make_unique<solvix::optim::euclidean_bundle_adjuster>();
    a->storage = storage;
    a->setup(group(), {}, {{1000.0, 0.0, 0.0, 1.0}, 7}, cameras.data(), cameras.size());
    a->progress = [] {};
    return a;
  }
};

}  // namespace vistrel::support
