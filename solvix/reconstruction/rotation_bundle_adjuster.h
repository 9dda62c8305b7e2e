// Sparse bundle adjuster of the rotation-only model: cameras share one
// centre, so a camera is its intrinsics (as its camera model id frees them)
// and, when free, its rotation (a Rodrigues vector stepped on the left);
// every point is a ray given by elevation e and azimuth a, direction
// (cos e cos a, cos e sin a, sin e).
//
// Unknown vector: the shared intrinsics block (s values), the camera blocks
// in camera order (own intrinsics, then the rotation when free), then two
// angles per active point. The 2 x 2 point blocks are eliminated in closed
// form and the reduced camera system of order r = s + sum k_c is solved
// densely, so a run holds no m x n Jacobian and allocates nothing while it
// iterates.
//
// Only the free points of the problem record's first group are used; the
// rotation problems fill no other group.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/reduced_camera_system.h"
#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sparse_lm_control.h"

namespace solvix {

struct rotation_camera_block {
  camera_intrinsics intrinsics;
  std::uint32_t camera_model = 39;
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // scene to camera, row-major
  std::size_t rotation_free = 0;                              // 0 held fixed, 1 unknown

  rotation_camera_block() = default;
  rotation_camera_block(const camera_intrinsics& intrinsics, std::uint32_t camera_model,
                        const double* rotation, std::size_t rotation_free);
};

// Two cameras (indices 0 and 1), n points seen by both: data holds the n
// (elevation, azimuth) pairs, then the n observations in camera 0, then the
// n observations in camera 1, each (x, y) in pixels.
struct rotation_pair_problem {
  std::uint64_t first_camera = 0;
  std::uint64_t second_camera = 1;
  std::uint64_t n = 0;
  std::vector<double> data;

  explicit rotation_pair_problem(std::uint64_t points) : n(points), data(6 * points, 0.0) {}
  double* angles() { return data.data(); }
  double* observations0() { return data.data() + 2 * n; }
  double* observations1() { return data.data() + 4 * n; }
};

// Pixel residual (u - x, v - y) of the ray (e, a) seen by a camera.
void rotation_observation_residual(const double* rotation, const camera_intrinsics& intrinsics,
                                   double elevation, double azimuth, double x, double y,
                                   double* residual);

// e += de; a += da, brought back once into [-pi, pi].
void update_angle_pair(const double* angles, const double* step, double* out);

// Whether a point's 2 x 2 block [[a, b], [b, d]] of J^T J cannot be
// inverted safely: determinant 0, an inverse entry above 1e10 in magnitude,
// or anything not finite.
bool point_block_is_bad(double a, double b, double d);

class rotation_bundle_adjuster {
 public:
  // Pair driver and n-view driver: set up, run the sparse engine, restart
  // without the points found bad. Afterwards error_flag tells failure; the
  // camera blocks and the shared record hold the solution, point_angles()
  // the angles of every point and removed() the points dropped as bad.
  // max_iterations 0 means no limit; log_level is read once.
  static void solve(rotation_bundle_adjuster& adjuster, const rotation_pair_problem& problem,
                    const shared_intrinsics& shared, const rotation_camera_block* cameras,
                    bool analytic_jacobian, std::size_t max_iterations,
                    const std::uint32_t* log_level, const boost::function<void()>& progress);
  static void solve(rotation_bundle_adjuster& adjuster, const optim::sba_2d_problem& problem,
                    const shared_intrinsics& shared, const rotation_camera_block* cameras,
                    bool analytic_jacobian, std::size_t max_iterations,
                    const std::uint32_t* log_level, const boost::function<void()>& progress);

  // Builds the adjuster without running it: cameras, then for every point its
  // angles and observations (camera indices strictly increasing).
  void setup(const shared_intrinsics& shared, const rotation_camera_block* cameras,
             std::size_t camera_count, const std::vector<double>& angles,
             const std::vector<std::size_t>& observation_offsets,
             const std::vector<std::size_t>& observation_cameras,
             const std::vector<double>& observations, const std::vector<double>& weights,
             bool analytic_jacobian, std::uint32_t log_level,
             const boost::function<void()>& progress);

  // One run of the engine and the restart rule on the set-up problem.
  void run(std::size_t max_iterations);

  // Results.
  bool error_flag = false;
  shared_intrinsics shared;
  std::vector<rotation_camera_block> cameras;
  const double* point_angles() const { return full_.data() + r_; }
  const std::vector<std::size_t>& removed() const { return removed_; }
  const optim::sparse_lm_control& control() const { return control_; }

  // Sizes.
  std::size_t shared_count() const { return s_; }
  std::size_t reduced_order() const { return r_; }
  std::size_t unknown_count() const { return r_ + 2 * active_.size(); }
  std::size_t residual_count() const { return 2 * active_observations_; }
  std::size_t camera_offset(std::size_t c) const { return offsets_[c]; }
  std::size_t camera_unknowns(std::size_t c) const { return offsets_[c + 1] - offsets_[c]; }

  // Compact unknown vector of the current active points.
  void compact_unknowns(std::vector<double>& x) const;

  // Callbacks of the sparse engine.
  boost::function<void()> progress_callback;
  void compute_cost(const double* x, double* fvec);
  void report_initial_residual(const double* fvec);
  void monitor_progress();
  void compute_sparse_jacobian(const double* x, const double* fvec);
  void j_norm(double* out);
  void jtf(const double* fvec, double* g);
  void update_pinv_jtj_diag(double* d);
  void pinv_jtj_x(const double* b, double* out) { Xinv_b(b, out); }
  bool j_fullrank() const { return rank_ == static_cast<std::int64_t>(r_); }
  double pinv_jtj_quadratic(const double* b);
  void update_unknown(const double* x, const double* dx, double* out);
  double jtj_quadratic(const double* p) const;
  void report_iteration_residual(std::uint64_t iteration, double sum_of_squares);
  void report_final_residual(const double* fvec);

  // (J^T J + diag d)^+ b for the d of the last update_pinv_jtj_diag.
  void Xinv_b(const double* b, double* out);
  // Sets the shared record and the cameras from an unknown vector; returns
  // the position of the first point's unknowns.
  const double* unpack_parameters(const double* x);
  // Bad flag per point after the last Jacobian evaluation.
  const std::vector<std::size_t>& bad() const { return bad_; }

 private:
  void count_active();
  void accumulate_normal_equations();
  void check_point_blocks();
  void numeric_jacobian(const double* x, const double* fvec);
  void update_camera(std::size_t c, const double* x, const double* dx, double* out) const;

  std::uint32_t log_level_ = 3;
  bool analytic_ = true;
  std::size_t s_ = 0, r_ = 0;
  std::vector<std::size_t> offsets_;  // camera block offsets, one more than cameras

  // Points and observations (all points, removed included).
  std::vector<std::size_t> obs_offsets_;
  std::vector<std::size_t> obs_cameras_;
  std::vector<double> obs_xy_;
  std::vector<double> obs_weights_;
  std::vector<std::size_t> removed_, bad_;
  std::vector<double> full_;  // full unknown vector

  // Active points and, per active observation, where its blocks live.
  std::vector<std::size_t> active_;
  std::size_t active_observations_ = 0;
  std::vector<std::size_t> jc_offsets_;  // per observation of an active point: 2 k_c prefix

  // Jacobian blocks in active-observation order.
  std::vector<double> jg_, jc_, jp_;
  // Normal equations.
  std::vector<double> hgg_, wcg_, hc_, wpg_, v_, wpc_;
  std::vector<std::size_t> hc_offsets_;
  // Reduced system.
  std::vector<double> vinv_, ypg_, ypc_;
  optim::reduced_camera_system system_;
  optim::reduced_system_workspace workspace_;
  std::vector<double> rhs_, quad_;
  std::int64_t rank_ = 0;

  optim::sparse_lm_control control_;
  std::vector<double> x_, f_;
};

}  // namespace solvix
