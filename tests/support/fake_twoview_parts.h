// Two-view reconstruction parts that fail on demand: each wraps the real
// part and fails where its switch says, so every failure exit of the
// reconstructions can be reached on real data.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include <boost/function.hpp>

#include "solvix/reconstruction/twoview_parts.h"

namespace vistrel::support {

// What fails. The solver types are built by the reconstruction itself, so
// they read these switches from one place; a test resets them first.
struct twoview_failures {
  // Checked after throw_in_estimate, which therefore wins when both are set.
  bool estimate = false;
  bool throw_in_estimate = false;
  // This switch and the two canonical ones act only through failing_projective_parts.
  bool refit = false;
  // The two decomposition switches act only through failing_calibrated_parts.
  bool decomposition_allocate = false;
  bool decomposition_solve = false;
  bool triangulator_allocate = false;
  bool epipole_allocate = false;
  // The count starts at 0 and rises, so -1 never matches. With 1, the first solve passes, the
  // second fails and the third passes again.
  int epipole_solve_fails_at = -1;  // 0-based call of the reconstruction's own epipole solver
  bool canonical_allocate = false;
  bool canonical_solve = false;
  int adjust_fails_at = -1;         // 0-based adjustment call

  // Both counters run on from one reconstruction to the next until reset_failures, so a second run
  // in the same test does not start again at 0.
  int epipole_solves = 0;
  int adjustments = 0;
};

// An inline function's static is one object for the whole program, so the test and the solver
// types see the same switches. No lock guards it, so set the switches before the reconstruction
// starts.
inline twoview_failures& failures() {
  static twoview_failures f;
  return f;
}
// Assigning a fresh object clears the counters along with the switches.
inline void reset_failures() { failures() = twoview_failures{}; }

struct failing_decomposition : solvix::e_matrix_decompose {
  void allocate() {
    e_matrix_decompose::allocate();
    // Raised after the real allocation, which could otherwise overwrite the flag. The same order
    // holds in the other solver wrappers.
    if (failures().decomposition_allocate) error = 1;
  }
  void solve(const double* e) {
    e_matrix_decompose::solve(e);
    if (failures().decomposition_solve) error = 1;
  }
};

struct failing_epipole_solver : solvix::f_matrix_epipole_solver {
  void allocate() {
    f_matrix_epipole_solver::allocate();
    if (failures().epipole_allocate) error = 1;
  }
  void solve(const double* f, std::int32_t mode) {
    f_matrix_epipole_solver::solve(f, mode);
    // Compares the count before this call and then raises it, whether or not the call fails.
    if (failures().epipole_solves++ == failures().epipole_solve_fails_at) error = 1;
  }
};

struct failing_triangulator : solvix::triangulate_solver_optimal {
  void allocate() {
    triangulate_solver_optimal::allocate();
    if (failures().triangulator_allocate) error = 1;
  }
};

// Built with its error flag raised when its allocation is to fail.
struct failing_canonical : solvix::f_matrix_decompose_canonical {
  // The switch is read at construction, so it must be set before the reconstruction builds this
  // object.
  failing_canonical() { failed = failures().canonical_allocate ? 1 : 0; }
  void solve(const double* f, const solvix::upper_calibration& k1,
             const solvix::upper_calibration& k2) {
    f_matrix_decompose_canonical::solve(f, k1, k2);
    // The real solve has already filled its results; only the flag tells the caller of a failure.
    if (failures().canonical_solve) failed = 1;
  }
};

// The nested names hide any of the same name in the base, so code that takes its solver types from
// this struct gets the failing ones.
struct failing_calibrated_parts : solvix::calibrated_twoview_parts {
  using decomposition = failing_decomposition;
  using epipole_solver = failing_epipole_solver;
  using triangulator = failing_triangulator;

  bool estimate(std::uint64_t n, const double* x1, const double* x2,
                const solvix::camera_intrinsics& k1, const solvix::camera_intrinsics& k2,
                double threshold, std::uint64_t max_trials, double confidence,
                std::mt19937& rng, double* e) {
    // Throwing or returning false here skips the real estimate, so e stays as the caller passed
    // it.
    if (failures().throw_in_estimate) throw std::runtime_error("estimate: thrown on purpose");
    if (failures().estimate) return false;
    return calibrated_twoview_parts::estimate(n, x1, x2, k1, k2, threshold, max_trials,
                                              confidence, rng, e);
  }
  bool adjust(const solvix::optim::twoview_sba_points& points,
              const solvix::shared_intrinsics& shared,
              solvix::optim::sba_calibrated_camera* cameras, std::uint64_t max_iterations,
              const std::int32_t* log_level, const boost::function<void()>& progress) {
    // Counts failed calls too. With adjust_fails_at at 0 the first adjustment returns false and
    // leaves the cameras untouched, and a second would run for real.
    if (failures().adjustments++ == failures().adjust_fails_at) return false;
    return calibrated_twoview_parts::adjust(points, shared, cameras, max_iterations, log_level,
                                            progress);
  }
};

// Reads the same switches and counters as the calibrated parts, so a test that runs both kinds
// needs a reset between them to count from 0.
struct failing_projective_parts : solvix::projective_twoview_parts {
  using canonical = failing_canonical;
  using epipole_solver = failing_epipole_solver;
  using triangulator = failing_triangulator;

  bool estimate(std::uint64_t n, const double* x1, const double* x2, double aspect1,
                double aspect2, double threshold, std::uint64_t max_trials, double confidence,
                std::mt19937& rng, double* f, std::vector<std::uint32_t>& inliers) {
    if (failures().throw_in_estimate) throw std::runtime_error("estimate: thrown on purpose");
    // Neither f nor inliers is written on this exit.
    if (failures().estimate) return false;
    return projective_twoview_parts::estimate(n, x1, x2, aspect1, aspect2, threshold,
                                              max_trials, confidence, rng, f, inliers);
  }
  bool refit(std::uint64_t n, const double* x1, const double* x2, const std::uint32_t* flags,
             double aspect1, double aspect2, double* f) {
    // On failure f keeps the values it came in with, since the real refit never runs.
    if (failures().refit) return false;
    return projective_twoview_parts::refit(n, x1, x2, flags, aspect1, aspect2, f);
  }
  bool adjust(const solvix::optim::twoview_sba_points& points,
              solvix::optim::sba_projective_camera* cameras, std::uint64_t max_iterations,
              const std::int32_t* log_level, const boost::function<void()>& progress) {
    if (failures().adjustments++ == failures().adjust_fails_at) return false;
    return projective_twoview_parts::adjust(points, cameras, max_iterations, log_level,
                                            progress);
  }
};

}  // namespace vistrel::support
