// The rotation bundle adjuster alone: 100 cameras with a focal each
// (intrinsic mode 2), 3000 rays seen by 10 cameras each, 20 iterations from a
// perturbed start. Prints the time and the allocations made between the
// first and the last progress call (the iterations).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench/allocation_counter.h"
#include "bench/process_report.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sba_rotation_drivers.h"
#include "tests/support/command_line.h"

namespace {

// The seed is fixed, so each run builds the same problem. The draws form one sequence: adding,
// removing or reordering a draw anywhere in main changes every value after it, and results no
// longer compare with earlier runs.
struct lcg {
  std::uint64_t state = 88172645463325252ull;
  double uniform() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 2^-53.
    // The result lies in [0, 1) and never reaches 1.
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
  }
  double normal() {
    // Box-Muller, cosine half only, so each normal value takes two uniform draws. The 1e-300 keeps
    // the logarithm finite when the first draw is exactly 0.
    const double u = uniform() + 1e-300, v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The program takes no options: the loop below returns on the first argument, either with the
  // help or with the unknown-argument result.
  vistrel::support::CommandLine line(argc, argv, "rotation_ba",
                                     "usage: rotation_ba\n"
                                     "  Times the rotation bundle adjuster on 100 cameras and 3000 rays.\n");
  while (line.next()) return line.is_help() ? line.help() : line.unknown();
  constexpr int cameras = 100, points = 3000, per_point = 10;
  lcg rng;
  std::vector<std::array<double, 9>> truth(cameras);
  std::vector<double> focal(cameras);
  for (int c = 0; c < cameras; ++c) {
    // The second component grows by 0.006 per camera, up to 0.594 at camera 99, while the other
    // two only sway. The focals swing within 10% of 1500.
    const double r[3] = {0.01 * std::sin(0.1 * c), 0.006 * c, 0.005 * std::cos(0.07 * c)};
    solvix::rodrigues(r, truth[c].data());
    focal[c] = 1500.0 * (1.0 + 0.1 * std::sin(0.05 * c));
  }
  std::vector<std::size_t> frames(cameras);
  for (int c = 0; c < cameras; ++c) frames[c] = static_cast<std::size_t>(c);
  solvix::optim::sba_2d_problem problem(frames.data(), frames.data() + cameras);
  auto& pts = problem.points[0];
  auto& cams = problem.observation_cameras[0];
  auto& offsets = problem.observation_offsets[0];
  auto& obs = problem.observations[0];
  auto& weights = problem.observation_weights[0];
  // The leading 0 lets ray p own the observations from offsets[p] up to, but not including,
  // offsets[p + 1]. After the loop there are 3001 entries, the last being 30,000.
  offsets.push_back(0);
  for (int p = 0; p < points; ++p) {
    // There are 100 - 10 + 1 = 91 possible windows of ten neighbouring cameras. Ray 90 is seen by
    // cameras 90 to 99 and ray 91 starts again at camera 0, so no window runs past the last
    // camera.
    const int first = p % (cameras - per_point + 1);
    const auto& Rm = truth[first + per_point / 2];
    // A ray through a random pixel of the middle camera, in the scene frame.
    const double u = (rng.uniform() - 0.5) * 0.9, v = (rng.uniform() - 0.5) * 0.5;
    // The rotations are row-major and take scene to camera, so the transpose brings the camera
    // direction (u, v, 1) back to the scene.
    const double d[3] = {Rm[0] * u + Rm[3] * v + Rm[6], Rm[1] * u + Rm[4] * v + Rm[7],
                         Rm[2] * u + Rm[5] * v + Rm[8]};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double e = std::asin(d[2] / n), a = std::atan2(d[1], d[0]);
    // The solver starts from angles about 1e-3 rad off, while the observations below are made from
    // the exact e and a.
    pts.push_back(e + 1e-3 * rng.normal());
    pts.push_back(a + 1e-3 * rng.normal());
    for (int c = first; c < first + per_point; ++c) {
      double r[2];
      // With 0, 0 as the observation, r holds the predicted position itself. Noise of deviation
      // 0.3 on each axis then turns it into the measurement.
      solvix::optim::rotation_observation_residual(truth[c].data(), {focal[c], 960, 540, 1}, e, a, 0, 0,
                                            r);
      cams.push_back(static_cast<std::size_t>(c));
      obs.push_back(r[0] + 0.3 * rng.normal());
      obs.push_back(r[1] + 0.3 * rng.normal());
      weights.push_back(1.0);
    }
    offsets.push_back(cams.size());
  }

  std::vector<solvix::optim::rotation_camera_block> blocks;
  for (int c = 0; c < cameras; ++c) {
    // Drawn for camera 0 too, although its rotation stays unperturbed.
    double step[3] = {1e-2 * rng.normal(), 1e-2 * rng.normal(), 1e-2 * rng.normal()};
    double dR[9], R[9];
    solvix::rodrigues(step, dR);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        R[3 * i + j] = dR[3 * i] * truth[c][j] + dR[3 * i + 1] * truth[c][3 + j] +
                       dR[3 * i + 2] * truth[c][6 + j];
    // Turning all cameras and rays together changes no residual, so camera 0 serves as the
    // reference: it gets its true rotation and a last argument of 0, the others R and 1. Its focal
    // is perturbed like the rest.
    blocks.emplace_back(solvix::camera_intrinsics{focal[c] * (1.0 + 0.03 * rng.normal()), 960,
                                                  540, 1},
                        7, c == 0 ? truth[c].data() : R, c == 0 ? 0 : 1);
  }
  const solvix::shared_intrinsics shared{{1500, 960, 540, 1}, 7};

  std::uint64_t at_first = 0, at_last = 0;
  bool started = false;
  const boost::function<void()> progress = [&] {
    // Only the first call sets the baseline, so allocations made before it, or after the last
    // call, stay out of the difference.
    if (!started) {
      started = true;
      at_first = vistrel::bench::allocation_count();
    }
    at_last = vistrel::bench::allocation_count();
  };
  const std::uint32_t log_level = 3;
  solvix::optim::rotation_bundle_adjuster adjuster;
  // The clock spans the whole solve call, so the seconds also include the work outside the
  // progress calls that the allocation count leaves out.
  const auto start = std::chrono::steady_clock::now();
  solvix::optim::solve_rotation_nview(adjuster, problem, shared, blocks.data(), true, 20,
                                      &log_level, progress);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Reprojection error of the result over every observation.
  const std::vector<double> rays = solvix::optim::rotation_ray_angles(adjuster);
  double sum = 0.0;
  for (int p = 0; p < points; ++p) {
    for (std::size_t o = offsets[p]; o < offsets[p + 1]; ++o) {
      const auto& c = adjuster.cameras[cams[o]];
      double r[2];
      solvix::optim::rotation_observation_residual(c.rotation.data(), c.intrinsics, rays[2 * p],
                                                   rays[2 * p + 1], obs[2 * o], obs[2 * o + 1], r);
      sum += r[0] * r[0] + r[1] * r[1];
    }
  }
  // The divisor is the number of observations, not of coordinates, so this is the RMS of a 2D
  // distance. Noise of 0.3 per axis alone gives about 0.3 * sqrt(2) = 0.42.
  const double rms = std::sqrt(sum / static_cast<double>(cams.size()));
  const solvix::optim::sparse_lm_control& control = adjuster.control;
  std::printf("{\"seconds\":%.3f,\"iterations\":%d,\"jacobians\":%d,\"costs\":%d,"
              "\"stop\":%d,\"error\":%d,\"rms\":%.9f,\"allocations_in_iterations\":%d,%s}\n",
              seconds, static_cast<int>(control.iter), static_cast<int>(control.njev),
              static_cast<int>(control.nfev), static_cast<int>(solvix::optim::stop_code(control.info)),
              adjuster.error_flag ? 1 : 0, rms, static_cast<int>(at_last - at_first),
              vistrel::bench::blas_json_fields().c_str());
  // The summary is printed before this, so a failed solve still leaves its figures.
  return adjuster.error_flag ? 1 : 0;
}
