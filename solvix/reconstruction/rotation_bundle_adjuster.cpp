/*
 * Refines camera rotations, intrinsics and one viewing direction per point by sparse
 * Levenberg-Marquardt on pixel residuals, with cameras that rotate but do not translate. The
 * solve() overloads bring their input into one layout for setup(), then run() hands this object to
 * the optimizer, which calls back for residuals, Jacobian, linear solves and updates. Unknowns are
 * ordered shared intrinsics, camera blocks, then two angles per point. Per-observation storage
 * follows the running index over active points, so count_active() has to precede any evaluation.
 * Degenerate points are marked while the normal equations are built, and run() then drops them and
 * restarts.
 */
#include "solvix/reconstruction/rotation_bundle_adjuster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/optim/sparse_lm_reports.h"

namespace solvix {

namespace {

// Unit vector of elevation e and azimuth a: (0, 0) gives (1, 0, 0), and e = pi/2 gives (0, 0, 1)
// whatever a is. Two angles keep the length fixed, so a point has no redundant scale unknown.
void direction_of(double e, double a, double* d) {
  const double ce = std::cos(e);
  d[0] = ce * std::cos(a);
  d[1] = ce * std::sin(a);
  d[2] = std::sin(e);
}

// Row-major c = a b. c is written while a and b are still being read, so it must not overlap
// either of them.
void mat3_mul(const double* a, const double* b, double* c) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

}  // namespace

// R holds nine row-major doubles and is copied. free is used as a yes/no value: any nonzero value
// adds three rotation unknowns to the camera.
rotation_camera_block::rotation_camera_block(const camera_intrinsics& k, std::uint32_t id,
                                             const double* R, std::size_t free)
    : intrinsics(k), camera_model(id), rotation_free(free) {
  std::copy(R, R + 9, rotation.begin());
}

// Predicted minus observed pixel, before weighting. The direction is rotated into the camera frame
// and divided by its depth Z; no translation enters, so the distance of a point has no effect. Z
// is not tested here: a zero depth gives a non-finite residual, which compute_cost() turns into
// error_flag.
void rotation_observation_residual(const double* R, const camera_intrinsics& k, double e,
                                   double a, double x, double y, double* residual) {
  double d[3];
  direction_of(e, a, d);
  const double X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
  const double Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
  const double Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
  residual[0] = k.focal * X / Z + k.cx - x;
  residual[1] = k.focal * k.aspect * Y / Z + k.cy - y;
}

// Adds a step to (elevation, azimuth) and brings the azimuth back towards [-pi, pi]. One turn at
// most is taken off or added: 3.0 + 0.5 = 3.5 becomes 3.5 - 6.2832 = -2.7832. The elevation is
// left unwrapped.
void update_angle_pair(const double* angles, const double* step, double* out) {
  constexpr double pi = std::numbers::pi;
  out[0] = angles[0] + step[0];
  double a = angles[1] + step[1];
  if (a > pi) {
    a -= 2.0 * pi;
  } else if (a < -pi) {
    a += 2.0 * pi;
  }
  out[1] = a;
}

// Copies the problem and sizes all storage for the full point set, so restarts with fewer points
// reuse the same buffers. angles holds two values per point, and observation_offsets one entry per
// point plus an end entry. Within a point the observations must be in strictly ascending camera
// order, because update_pinv_jtj_diag() fills just the upper triangle from them.
void rotation_bundle_adjuster::setup(const shared_intrinsics& shared_record,
                                     const rotation_camera_block* camera_blocks,
                                     std::size_t camera_count, const std::vector<double>& angles,
                                     const std::vector<std::size_t>& observation_offsets,
                                     const std::vector<std::size_t>& observation_cameras,
                                     const std::vector<double>& observations,
                                     const std::vector<double>& weights, bool analytic_jacobian,
                                     std::uint32_t log_level,
                                     const boost::function<void()>& progress) {
  shared = shared_record;
  cameras.assign(camera_blocks, camera_blocks + camera_count);
  log_level_ = log_level;
  analytic_ = analytic_jacobian;
  progress_callback = progress;
  error_flag = false;

  // Prefix sums locate the camera blocks: offsets_ counts unknowns, hc_offsets_ the cells of the k
  // x k diagonal blocks. With one shared parameter and two cameras without intrinsics of their
  // own, the first fixed and the second free to rotate, offsets_ is {0, 0, 3}, hc_offsets_ is {0,
  // 0, 9} and r_ is 4, so the first point's angles start at index 4.
  s_ = camera_model_parameter_count(shared.camera_model);
  offsets_.assign(camera_count + 1, 0);
  hc_offsets_.assign(camera_count + 1, 0);
  for (std::size_t c = 0; c < camera_count; ++c) {
    const std::size_t k = camera_model_unknown_count(cameras[c].camera_model) +
                          (cameras[c].rotation_free != 0 ? 3 : 0);
    offsets_[c + 1] = offsets_[c] + k;
    hc_offsets_[c + 1] = hc_offsets_[c] + k * k;
  }
  r_ = s_ + offsets_[camera_count];

  const std::size_t points = angles.size() / 2;
  obs_offsets_ = observation_offsets;
  obs_cameras_ = observation_cameras;
  obs_xy_ = observations;
  obs_weights_ = weights;
  // Removal marks are cleared here and not in run(), so a dropped point stays out over the
  // restarts, and also over a further run(), until the next setup().
  removed_.assign(points, 0);
  bad_.assign(points, 0);

  // full_ keeps the state of all points under their original numbers, including removed ones; the
  // optimizer sees a compacted copy.
  full_.assign(r_ + 2 * points, 0.0);
  pack_intrinsics(shared.intrinsics, shared.camera_model, full_.data());
  for (std::size_t c = 0; c < camera_count; ++c) {
    double* p = pack_own_intrinsics(cameras[c].intrinsics, cameras[c].camera_model,
                                    full_.data() + s_ + offsets_[c]);
    // The packing call returns the position after the camera's own intrinsics, which is where its
    // rotation vector goes. unpack_parameters() and update_camera() rely on the same order.
    if (cameras[c].rotation_free != 0) inverse_rodrigues(cameras[c].rotation.data(), p);
  }
  std::copy(angles.begin(), angles.end(), full_.begin() + static_cast<std::ptrdiff_t>(r_));

  const std::size_t total = obs_cameras_.size();
  std::size_t camera_cells = 0;
  // A camera's Jacobian cells depend on its own unknown count, so these blocks vary in size and
  // are found through jc_offsets_, while the shared and point blocks have a fixed stride.
  for (std::size_t cam : obs_cameras_) camera_cells += 2 * camera_unknowns(cam);
  jg_.assign(2 * s_ * total, 0.0);
  jc_.assign(camera_cells, 0.0);
  jp_.assign(4 * total, 0.0);
  wpc_.assign(camera_cells, 0.0);
  ypc_.assign(camera_cells, 0.0);
  hgg_.assign(s_ * s_, 0.0);
  wcg_.assign(offsets_[camera_count] * s_, 0.0);
  hc_.assign(hc_offsets_[camera_count], 0.0);
  wpg_.assign(2 * s_ * points, 0.0);
  ypg_.assign(2 * s_ * points, 0.0);
  v_.assign(4 * points, 0.0);
  vinv_.assign(4 * points, 0.0);
  jc_offsets_.reserve(total + 1);
  active_.reserve(points);
  rhs_.assign(r_, 0.0);
  quad_.assign(r_ + 2 * points, 0.0);
  system_.allocate(static_cast<int>(r_));
  workspace_.allocate(static_cast<int>(r_));
}

// Rebuilds the compact numbering after points were removed. jc_offsets_ is indexed by the running
// number q of active observations, not by the original number o. With three points of two
// observations each and point 1 removed, active_ is {0, 2}, and point 2's observations o = 4, 5
// become q = 2, 3.
void rotation_bundle_adjuster::count_active() {
  active_.clear();
  jc_offsets_.assign(1, 0);
  active_observations_ = 0;
  const std::size_t points = removed_.size();
  for (std::size_t p = 0; p < points; ++p) {
    if (removed_[p] != 0) continue;
    active_.push_back(p);
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o) {
      jc_offsets_.push_back(jc_offsets_.back() + 2 * camera_unknowns(obs_cameras_[o]));
      ++active_observations_;
    }
  }
}

// Gathers the optimizer's vector from full_: the first r_ values unchanged, then the angles of the
// active points closed up. run() does the reverse after the optimization.
void rotation_bundle_adjuster::compact_unknowns(std::vector<double>& x) const {
  x.assign(r_ + 2 * active_.size(), 0.0);
  std::copy(full_.begin(), full_.begin() + static_cast<std::ptrdiff_t>(r_), x.begin());
  for (std::size_t i = 0; i < active_.size(); ++i) {
    x[r_ + 2 * i] = full_[r_ + 2 * active_[i]];
    x[r_ + 2 * i + 1] = full_[r_ + 2 * active_[i] + 1];
  }
}

// Optimizes until the optimizer stops for a reason other than bad points. Each restart removes at
// least one active point, since check_point_blocks() marks active ones, so the loop cannot go on
// for ever.
void rotation_bundle_adjuster::run(std::size_t max_iterations) {
  for (;;) {
    std::fill(bad_.begin(), bad_.end(), 0);
    count_active();
    const std::size_t m = residual_count(), n = unknown_count();
    control_.arm(m, n);
    compact_unknowns(x_);
    f_.assign(m, 0.0);
    // A bad point sets this flag in the previous pass, so it has to be cleared before the
    // optimizer starts again.
    error_flag = false;
    optim::sparse_lm_optimizer::optimize(control_, *this, x_.data(), f_.data(), max_iterations);

    // The result is scattered back before the stop reason is looked at, so a restart continues
    // from the point reached and a failure still leaves the last state. Removed points keep the
    // angles they had.
    std::copy(x_.begin(), x_.begin() + static_cast<std::ptrdiff_t>(r_), full_.begin());
    for (std::size_t i = 0; i < active_.size(); ++i) {
      full_[r_ + 2 * active_[i]] = x_[r_ + 2 * i];
      full_[r_ + 2 * active_[i] + 1] = x_[r_ + 2 * i + 1];
    }

    char line[256];
    std::snprintf(line, sizeof line, "%d iterations, %d function evaluations, %d jacobian evaluations.",
                  static_cast<int>(control_.iter), static_cast<int>(control_.nfev),
                  static_cast<int>(control_.njev));
    if (log_level_ < 3) log_printf("%s\n", line);

    std::size_t b1 = 0;
    for (std::size_t b : bad_) b1 += (b == 1);

    if (optim::stopped_normally(control_.info)) {
      std::snprintf(line, sizeof line, "Stop condition: %s.",
                    optim::sparse_lm_optimizer::stop_condition(control_));
      if (log_level_ < 3) log_printf("%s\n", line);
      unpack_parameters(full_.data());
      return;
    }
    // Both conditions matter: a Jacobian failure without a marked point would repeat unchanged, so
    // it falls through to the error exit.
    if (control_.info == optim::sparse_lm_stop::jacobian_failed && b1 > 0) {
      std::snprintf(line, sizeof line, "(%d, %d) bad points detected. Restart the optimizer.",
                    static_cast<int>(b1), 0);
      if (log_level_ < 3) log_printf("%s\n", line);
      for (std::size_t p = 0; p < bad_.size(); ++p)
        if (bad_[p] == 1) removed_[p] = 1;
      continue;
    }
    // The failure text is printed at any log level. The cameras are then set from full_, because
    // the last evaluation may have left them at a trial step.
    log_printf("%s", optim::sparse_lm_optimizer::stop_condition(control_));
    unpack_parameters(full_.data());
    error_flag = true;
    return;
  }
}

// Two-view form. problem.data holds 2n angles, then 2n coordinates of the first view, then 2n of
// the second. With n = 3, point 1 has its angles at 2 and 3, its first observation at 8 and 9 and
// its second at 14 and 15. cameras must point to two blocks.
void rotation_bundle_adjuster::solve(rotation_bundle_adjuster& adjuster,
                                     const rotation_pair_problem& problem,
                                     const shared_intrinsics& shared,
                                     const rotation_camera_block* cameras, bool analytic_jacobian,
                                     std::size_t max_iterations, const std::uint32_t* log_level,
                                     const boost::function<void()>& progress) {
  const std::size_t n = problem.n;
  std::vector<double> angles(problem.data.begin(),
                             problem.data.begin() + static_cast<std::ptrdiff_t>(2 * n));
  std::vector<std::size_t> offsets(n + 1), obs_cameras(2 * n);
  std::vector<double> obs(4 * n), weights(2 * n, 1.0);
  // Interleaves the two views so that each point owns two consecutive observations, camera 0
  // before camera 1, as the ascending-order rule of setup() asks. All weights are 1.
  for (std::size_t i = 0; i < n; ++i) {
    offsets[i] = 2 * i;
    obs_cameras[2 * i] = 0;
    obs_cameras[2 * i + 1] = 1;
    obs[4 * i] = problem.data[2 * n + 2 * i];
    obs[4 * i + 1] = problem.data[2 * n + 2 * i + 1];
    obs[4 * i + 2] = problem.data[4 * n + 2 * i];
    obs[4 * i + 3] = problem.data[4 * n + 2 * i + 1];
  }
  offsets[n] = 2 * n;
  adjuster.setup(shared, cameras, 2, angles, offsets, obs_cameras, obs, weights,
                 analytic_jacobian, *log_level, progress);
  adjuster.run(max_iterations);
}

void rotation_bundle_adjuster::solve(rotation_bundle_adjuster& adjuster,
                                     const optim::sba_2d_problem& problem,
                                     const shared_intrinsics& shared,
                                     const rotation_camera_block* cameras, bool analytic_jacobian,
                                     std::size_t max_iterations, const std::uint32_t* log_level,
                                     const boost::function<void()>& progress) {
  // Entry 0 of the problem's nested arrays is used, so each of them needs at least one entry.
  // Empty offsets become a single 0, which is the valid offset table for zero points.
  std::vector<std::size_t> offsets = problem.observation_offsets[0];
  if (offsets.empty()) offsets.assign(1, 0);
  adjuster.setup(shared, cameras, problem.camera_frames.size(), problem.points[0], offsets,
                 problem.observation_cameras[0], problem.observations[0],
                 problem.observation_weights[0], analytic_jacobian, *log_level, progress);
  adjuster.run(max_iterations);
}

// Writes the unknowns into shared and cameras and returns the start of the point angles. The
// shared intrinsics come first because the camera call below reads them. Just the first r_ values
// are read, so both the compact vector and full_ can be passed.
const double* rotation_bundle_adjuster::unpack_parameters(const double* x) {
  unpack_intrinsics(x, shared.camera_model, shared.intrinsics);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    rotation_camera_block& cam = cameras[c];
    const double* p = unpack_intrinsics_or_fixed(shared.intrinsics, x + s_ + offsets_[c],
                                                 cam.camera_model, cam.intrinsics);
    // A camera with a fixed rotation has no rotation values in x, and p must not be read for it;
    // its matrix stays as given to setup().
    if (cam.rotation_free != 0) rodrigues(p, cam.rotation.data());
  }
  return x + r_;
}

// Writes two weighted residuals per active observation in q order, the order the Jacobian blocks
// and jtf() use. As a side effect the cameras are left at x, so code that needs them elsewhere has
// to unpack again.
void rotation_bundle_adjuster::compute_cost(const double* x, double* fvec) {
  const double* angles = unpack_parameters(x);
  double* f = fvec;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o) {
      // Observations are looked up by the original point number p, angles by the compact index i.
      const rotation_camera_block& cam = cameras[obs_cameras_[o]];
      rotation_observation_residual(cam.rotation.data(), cam.intrinsics, angles[2 * i],
                                    angles[2 * i + 1], obs_xy_[2 * o], obs_xy_[2 * o + 1], f);
      f[0] *= obs_weights_[o];
      f[1] *= obs_weights_[o];
      // A ray behind a camera or a broken rotation gives nothing to minimise.
      if (!std::isfinite(f[0]) || !std::isfinite(f[1])) error_flag = true;
      f += 2;
    }
  }
}

void rotation_bundle_adjuster::report_initial_residual(const double* fvec) {
  optim::report_initial_residual_line(static_cast<std::int32_t>(log_level_), fvec,
                                      residual_count());
}

void rotation_bundle_adjuster::report_iteration_residual(std::uint64_t iteration,
                                                         double sum_of_squares) {
  optim::report_iteration_residual_line(static_cast<std::int32_t>(log_level_), iteration,
                                        sum_of_squares);
}

void rotation_bundle_adjuster::report_final_residual(const double* fvec) {
  optim::report_final_residual_line(static_cast<std::int32_t>(log_level_), fvec,
                                    residual_count());
}

void rotation_bundle_adjuster::monitor_progress() {
  optim::monitor_progress_twice(progress_callback);
}

// Fills the per-observation blocks jg (shared), jc (camera) and jp (point), two rows each, and
// then sums them into the normal equations. fvec must be the residuals at x; the numeric branch
// alone uses it.
void rotation_bundle_adjuster::compute_sparse_jacobian(const double* x, const double* fvec) {
  if (!analytic_) {
    numeric_jacobian(x, fvec);
  } else {
    // The cameras may still hold the trial step of the last compute_cost(), so they are set to x
    // before their matrices are read.
    const double* angles = unpack_parameters(x);
    std::size_t q = 0;
    for (std::size_t i = 0; i < active_.size(); ++i) {
      const std::size_t p = active_[i];
      const double e = angles[2 * i], a = angles[2 * i + 1];
      const double se = std::sin(e), ce = std::cos(e), sa = std::sin(a), ca = std::cos(a);
      // The direction and its derivatives by elevation and azimuth depend on the point alone, so
      // they are computed once for all its observations. At elevation pi/2 the azimuth derivative
      // vanishes, the point block becomes singular and the point is marked bad.
      const double d[3] = {ce * ca, ce * sa, se};
      const double de[3] = {-se * ca, -se * sa, ce};
      const double da[3] = {-ce * sa, ce * ca, 0.0};
      for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
        const std::size_t c = obs_cameras_[o];
        const rotation_camera_block& cam = cameras[c];
        const double* R = cam.rotation.data();
        const double X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
        const double Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
        const double Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
        const double xn = X / Z, yn = Y / Z;
        const std::size_t k = camera_unknowns(c);
        double* jc = jc_.data() + jc_offsets_[q];
        double* jg = jg_.data() + 2 * s_ * q;
        double* jp = jp_.data() + 4 * q;
        std::fill(jc, jc + 2 * k, 0.0);
        double scale[4];
        math::block_view own{jc, k}, sh{jg, s_};
        const std::size_t own_count = camera_model_unknown_count(cam.camera_model);
        intrinsics_jacobian(cam.intrinsics, xn, yn, cam.camera_model, true, scale, own_count > 0,
                            own, s_ > 0, sh);
        const double fx = scale[0], fy = scale[3];
        // Derivative for a small rotation w applied on the left of R, the composition
        // update_camera() uses: P = R d moves by w x P, and the quotient rule on X/Z and Y/Z gives
        // these rows. For a ray on the optical axis, xn = yn = 0, they are fx (0, 1, 0) and fy
        // (-1, 0, 0): turning about the axis does not move the pixel. Changing the composition
        // order on one side alone would break the match.
        if (cam.rotation_free != 0) {
          double* r0 = jc + own_count;
          double* r1 = jc + k + own_count;
          r0[0] = fx * (-xn * yn);
          r0[1] = fx * (1.0 + xn * xn);
          r0[2] = fx * (-yn);
          r1[0] = fy * (-(1.0 + yn * yn));
          r1[1] = fy * (xn * yn);
          r1[2] = fy * xn;
        }
        // d(xn, yn)/d(direction), then through the angles.
        double ju[3], jv[3];
        for (int t = 0; t < 3; ++t) {
          ju[t] = (R[t] - xn * R[6 + t]) / Z;
          jv[t] = (R[3 + t] - yn * R[6 + t]) / Z;
        }
        // Row-major 2 x 2 block: rows are the x and y residuals, columns elevation and azimuth.
        // numeric_jacobian() and the sums below use the same layout.
        jp[0] = fx * (ju[0] * de[0] + ju[1] * de[1] + ju[2] * de[2]);
        jp[1] = fx * (ju[0] * da[0] + ju[1] * da[1] + ju[2] * da[2]);
        jp[2] = fy * (jv[0] * de[0] + jv[1] * de[1] + jv[2] * de[2]);
        jp[3] = fy * (jv[0] * da[0] + jv[1] * da[1] + jv[2] * da[2]);
        const double w = obs_weights_[o];
        // compute_cost() scales the residuals by w, so their derivatives need the same factor,
        // once. The test saves the work for unit weights.
        if (w != 1.0) {
          for (std::size_t t = 0; t < 2 * k; ++t) jc[t] *= w;
          for (std::size_t t = 0; t < 2 * s_; ++t) jg[t] *= w;
          for (int t = 0; t < 4; ++t) jp[t] *= w;
        }
      }
    }
  }
  accumulate_normal_equations();
}

// Forward differences, one full residual evaluation per unknown. The step goes through
// update_unknown(), so rotation columns are derivatives of a composed rotation, as in the analytic
// branch, and not of a plain sum of rotation vectors.
void rotation_bundle_adjuster::numeric_jacobian(const double* x, const double* fvec) {
  const std::size_t n = unknown_count(), m = residual_count();
  std::vector<double> step(n, 0.0), xp(n), fp(m);
  // Observation -> (camera, active point) in residual order.
  std::vector<std::size_t> obs_camera, obs_point;
  for (std::size_t i = 0; i < active_.size(); ++i)
    for (std::size_t o = obs_offsets_[active_[i]]; o < obs_offsets_[active_[i] + 1]; ++o) {
      obs_camera.push_back(obs_cameras_[o]);
      obs_point.push_back(i);
    }
  for (std::size_t j = 0; j < n; ++j) {
    // The step is relative to the value, for example 0.002 for an unknown of 200. An unknown of
    // exactly 0 would get no step and a division by zero, hence the fixed 1e-5.
    double h = std::fabs(x[j]) * 1e-5;
    if (h == 0.0) h = 1e-5;
    step[j] = h;
    update_unknown(x, step.data(), xp.data());
    step[j] = 0.0;
    compute_cost(xp.data(), fp.data());
    for (std::size_t q = 0; q < obs_camera.size(); ++q) {
      for (int row = 0; row < 2; ++row) {
        const double v = (fp[2 * q + row] - fvec[2 * q + row]) / h;
        // Stores the cells that can be nonzero: a shared unknown touches every observation, a
        // camera unknown just the observations of that camera, an angle just those of its point.
        if (j < s_) {
          jg_[2 * s_ * q + row * s_ + j] = v;
        } else if (j < r_) {
          const std::size_t c = obs_camera[q];
          const std::size_t local = j - s_;
          const std::size_t k = camera_unknowns(c);
          if (local >= offsets_[c] && local < offsets_[c + 1])
            jc_[jc_offsets_[q] + row * k + (local - offsets_[c])] = v;
        } else {
          const std::size_t point = (j - r_) / 2;
          if (point == obs_point[q]) jp_[4 * q + 2 * row + (j - r_) % 2] = v;
        }
      }
    }
  }
  // The last evaluation left the cameras at a perturbed x; this puts them back at x.
  unpack_parameters(x);
}

// Sums the blocks of J^T J: hgg_ shared-shared, hc_ camera-camera, wcg_ camera-shared, v_
// point-point, wpg_ point-shared, and wpc_ point-camera per observation. An observation sees a
// single camera, so no block joins two different cameras. hgg_, hc_ and v_ get their upper
// triangle alone, which leaves V[2] at 0.
void rotation_bundle_adjuster::accumulate_normal_equations() {
  std::fill(hgg_.begin(), hgg_.end(), 0.0);
  std::fill(wcg_.begin(), wcg_.end(), 0.0);
  std::fill(hc_.begin(), hc_.end(), 0.0);
  const std::size_t na = active_.size();
  std::fill(wpg_.begin(), wpg_.begin() + static_cast<std::ptrdiff_t>(2 * s_ * na), 0.0);
  std::fill(v_.begin(), v_.begin() + static_cast<std::ptrdiff_t>(4 * na), 0.0);
  // jc_offsets_.back() is the number of cells in use by the active observations; the tail beyond
  // it is not read.
  std::fill(wpc_.begin(), wpc_.begin() + static_cast<std::ptrdiff_t>(jc_offsets_.back()), 0.0);
  const std::size_t s = s_;
  std::size_t q = 0;
  for (std::size_t i = 0; i < na; ++i) {
    const std::size_t p = active_[i];
    double* V = v_.data() + 4 * i;
    double* wpg = wpg_.data() + 2 * s * i;
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double* jg = jg_.data() + 2 * s * q;
      const double* jc = jc_.data() + jc_offsets_[q];
      const double* jp = jp_.data() + 4 * q;
      double* wpc = wpc_.data() + jc_offsets_[q];
      double* hc = hc_.data() + hc_offsets_[c];
      double* wcg = wcg_.data() + offsets_[c] * s;
      for (int row = 0; row < 2; ++row) {
        const double* g = jg + row * s;
        const double* cr = jc + row * k;
        const double* pr = jp + 2 * row;
        for (std::size_t a = 0; a < s; ++a)
          for (std::size_t b = a; b < s; ++b) hgg_[a * s + b] += g[a] * g[b];
        V[0] += pr[0] * pr[0];
        V[1] += pr[0] * pr[1];
        V[3] += pr[1] * pr[1];
        for (std::size_t b = 0; b < s; ++b) {
          wpg[b] += pr[0] * g[b];
          wpg[s + b] += pr[1] * g[b];
        }
        for (std::size_t b = 0; b < k; ++b) {
          wpc[b] += pr[0] * cr[b];
          wpc[k + b] += pr[1] * cr[b];
        }
        for (std::size_t a = 0; a < k; ++a) {
          for (std::size_t b = a; b < k; ++b) hc[a * k + b] += cr[a] * cr[b];
          for (std::size_t b = 0; b < s; ++b) wcg[a * s + b] += cr[a] * g[b];
        }
      }
    }
  }
  // Runs after the sums are complete, because a point block needs all observations of its point.
  check_point_blocks();
}

// Tests the symmetric block [a b; b d] by the entries of its inverse, none of which may exceed
// 1e10 in size. (4, 0, 1) has det 4 and inverse entries 0.25, 0 and 1, so it is good; (1, 1, 1)
// has det 0 and (1, 0, 1e-12) has an entry of 1e12, so both are bad.
bool point_block_is_bad(double a, double b, double d) {
  const double det = a * d - b * b;
  // Written so that a NaN anywhere makes the point bad.
  const bool good = det != 0.0 && std::fabs(d / det) <= 1e10 && std::fabs(-b / det) <= 1e10 &&
                    std::fabs(a / det) <= 1e10;
  return !good;
}

// Marks go under original point numbers, since compact ones change at a restart. error_flag
// reports the failure to the optimizer, and run() reads the marks to choose which points to drop.
void rotation_bundle_adjuster::check_point_blocks() {
  std::fill(bad_.begin(), bad_.end(), 0);
  bool any = false;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const double* V = v_.data() + 4 * i;
    if (point_block_is_bad(V[0], V[1], V[3])) {
      bad_[active_[i]] = 1;
      any = true;
    }
  }
  if (any) error_flag = true;
}

// Column norms of the Jacobian, taken as square roots of the diagonal of J^T J. They are valid
// only after accumulate_normal_equations() and before any damping, which is kept out of these
// blocks.
void rotation_bundle_adjuster::j_norm(double* out) {
  for (std::size_t i = 0; i < s_; ++i) out[i] = std::sqrt(hgg_[i * s_ + i]);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t k = camera_unknowns(c);
    const double* hc = hc_.data() + hc_offsets_[c];
    for (std::size_t t = 0; t < k; ++t) out[s_ + offsets_[c] + t] = std::sqrt(hc[t * k + t]);
  }
  for (std::size_t i = 0; i < active_.size(); ++i) {
    out[r_ + 2 * i] = std::sqrt(v_[4 * i]);
    out[r_ + 2 * i + 1] = std::sqrt(v_[4 * i + 3]);
  }
}

// Gradient J^T f over all unknowns, built from the observation blocks. fvec must be weighted and
// in q order, as compute_cost() writes it.
void rotation_bundle_adjuster::jtf(const double* fvec, double* g) {
  std::fill(g, g + unknown_count(), 0.0);
  std::size_t q = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double f0 = fvec[2 * q], f1 = fvec[2 * q + 1];
      const double* jg = jg_.data() + 2 * s_ * q;
      const double* jc = jc_.data() + jc_offsets_[q];
      const double* jp = jp_.data() + 4 * q;
      for (std::size_t b = 0; b < s_; ++b) g[b] += f0 * jg[b] + f1 * jg[s_ + b];
      double* gc = g + s_ + offsets_[c];
      for (std::size_t b = 0; b < k; ++b) gc[b] += f0 * jc[b] + f1 * jc[k + b];
      g[r_ + 2 * i] += f0 * jp[0] + f1 * jp[2];
      g[r_ + 2 * i + 1] += f0 * jp[1] + f1 * jp[3];
    }
  }
}

// Computes x^T J^T J x as the squared length of J x, one residual row at a time. The result is a
// sum of squares and cannot turn negative by rounding, and no matrix has to be formed.
double rotation_bundle_adjuster::jtj_quadratic(const double* x) const {
  double sum = 0.0;
  std::size_t q = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    const double* xp = x + r_ + 2 * i;
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double* jg = jg_.data() + 2 * s_ * q;
      const double* jc = jc_.data() + jc_offsets_[q];
      const double* jp = jp_.data() + 4 * q;
      const double* xc = x + s_ + offsets_[c];
      for (int row = 0; row < 2; ++row) {
        double t = jp[2 * row] * xp[0] + jp[2 * row + 1] * xp[1];
        for (std::size_t b = 0; b < s_; ++b) t += jg[row * s_ + b] * x[b];
        for (std::size_t b = 0; b < k; ++b) t += jc[row * k + b] * xc[b];
        sum += t * t;
      }
    }
  }
  return sum;
}

// Prepares solves with J^T J + diag(d). The points are eliminated first: with V the damped 2 x 2
// block of a point and W its coupling to the other unknowns, the remaining r x r system is S = U -
// sum W^T V^-1 W, where U is the damped shared and camera part. vinv_, ypg_ and ypc_ (V^-1 and
// V^-1 W) are kept for Xinv_b(), which therefore has to come after this call.
void rotation_bundle_adjuster::update_pinv_jtj_diag(double* d) {
  const std::size_t s = s_, r = r_;
  double* S = system_.matrix();
  std::fill(S, S + r * r, 0.0);

  std::size_t q = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    const double* V = v_.data() + 4 * i;
    // The damping enters before the inversion. check_point_blocks() tested the undamped block, and
    // nonnegative damping cannot lower its determinant.
    const double a = V[0] + d[r + 2 * i], b = V[1], dd = V[3] + d[r + 2 * i + 1];
    const double det = a * dd - b * b;
    double* vi = vinv_.data() + 4 * i;
    vi[0] = dd / det;
    vi[1] = -b / det;
    vi[2] = -b / det;
    vi[3] = a / det;
    const double* wpg = wpg_.data() + 2 * s * i;
    double* ypg = ypg_.data() + 2 * s * i;
    for (std::size_t t = 0; t < s; ++t) {
      ypg[t] = vi[0] * wpg[t] + vi[1] * wpg[s + t];
      ypg[s + t] = vi[2] * wpg[t] + vi[3] * wpg[s + t];
    }
    // Shared-shared.
    for (std::size_t u = 0; u < s; ++u)
      for (std::size_t w = u; w < s; ++w)
        S[u * r + w] -= wpg[u] * ypg[w] + wpg[s + u] * ypg[s + w];

    // Keeps the q of the point's first observation, because the pair loop below goes through the
    // same observations again.
    const std::size_t first = q;
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double* wpc = wpc_.data() + jc_offsets_[q];
      double* ypc = ypc_.data() + jc_offsets_[q];
      for (std::size_t t = 0; t < k; ++t) {
        ypc[t] = vi[0] * wpc[t] + vi[1] * wpc[k + t];
        ypc[k + t] = vi[2] * wpc[t] + vi[3] * wpc[k + t];
      }
      // Shared-camera.
      const std::size_t col = s + offsets_[c];
      for (std::size_t u = 0; u < s; ++u)
        for (std::size_t t = 0; t < k; ++t)
          S[u * r + col + t] -= wpg[u] * ypc[t] + wpg[s + u] * ypc[k + t];
    }
    // Camera-camera over the pairs (a, b), a at or before b; cameras ascend.
    std::size_t qa = first;
    for (std::size_t oa = obs_offsets_[p]; oa < obs_offsets_[p + 1]; ++oa, ++qa) {
      const std::size_t ca = obs_cameras_[oa];
      const std::size_t ka = camera_unknowns(ca);
      const double* wa = wpc_.data() + jc_offsets_[qa];
      const std::size_t row0 = s + offsets_[ca];
      std::size_t qb = qa;
      // Starting at oa makes each pair come once and puts it in the upper triangle of S. With
      // cameras 0, 2 and 5 the pairs are 00, 02, 05, 22, 25 and 55. A pair in descending order
      // would land in the lower triangle and be overwritten by the mirroring below.
      for (std::size_t ob = oa; ob < obs_offsets_[p + 1]; ++ob, ++qb) {
        const std::size_t cb = obs_cameras_[ob];
        const std::size_t kb = camera_unknowns(cb);
        const double* yb = ypc_.data() + jc_offsets_[qb];
        const std::size_t col0 = s + offsets_[cb];
        for (std::size_t u = 0; u < ka; ++u) {
          double* srow = S + (row0 + u) * r + col0;
          const double w0 = wa[u], w1 = wa[ka + u];
          for (std::size_t t = 0; t < kb; ++t) srow[t] -= w0 * yb[t] + w1 * yb[kb + t];
        }
      }
    }
  }

  // Add the undamped blocks of J^T J.
  for (std::size_t u = 0; u < s; ++u)
    for (std::size_t w = u; w < s; ++w) S[u * r + w] += hgg_[u * s + w];
  // wcg_ is stored with cameras as rows, so it is read transposed to reach the shared rows of the
  // upper triangle.
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t k = camera_unknowns(c);
    const std::size_t o = s + offsets_[c];
    for (std::size_t u = 0; u < s; ++u)
      for (std::size_t t = 0; t < k; ++t) S[u * r + o + t] += wcg_[(offsets_[c] + t) * s + u];
    const double* hc = hc_.data() + hc_offsets_[c];
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = a; b < k; ++b) S[(o + a) * r + o + b] += hc[a * k + b];
  }
  // The lower triangle is copied from the upper one once all blocks are in. The damping added next
  // covers the first r entries of d; the point entries went into the 2 x 2 blocks above.
  for (std::size_t u = 0; u < r; ++u)
    for (std::size_t w = 0; w < u; ++w) S[u * r + w] = S[w * r + u];
  for (std::size_t u = 0; u < r; ++u) S[u * r + u] += d[u];

  if (!system_.factor(workspace_)) error_flag = true;
}

// Solves (J^T J + diag(d)) out = b with the factors of the last update_pinv_jtj_diag(). First the
// points are eliminated from b, then the reduced system is solved, then each point follows from
// the result. b and out must not overlap, because both angle lines at the end read the point's two
// values of b after out has been written.
void rotation_bundle_adjuster::Xinv_b(const double* b, double* out) {
  const std::size_t s = s_, r = r_;
  std::copy(b, b + r, rhs_.begin());
  std::size_t q = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    const double* bp = b + r + 2 * i;
    const double* ypg = ypg_.data() + 2 * s * i;
    // Subtracts W^T V^-1 b_p, written as Y^T b_p with the stored Y = V^-1 W; this holds because
    // V^-1 is symmetric.
    for (std::size_t t = 0; t < s; ++t) rhs_[t] -= ypg[t] * bp[0] + ypg[s + t] * bp[1];
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double* ypc = ypc_.data() + jc_offsets_[q];
      double* rc = rhs_.data() + s + offsets_[c];
      for (std::size_t t = 0; t < k; ++t) rc[t] -= ypc[t] * bp[0] + ypc[k + t] * bp[1];
    }
  }
  // A failed SVD ends the optimization with an exception, while other failures set error_flag and
  // the code goes on, so out is usable only if the flag is clear.
  const auto status = system_.solve(rhs_.data(), out, workspace_);
  if (status == optim::reduced_camera_system::solve_status::svd_failed)
    throw std::runtime_error("sparse_bundle_adjuster5::Xinv_b(): LAPACK call (d/s)gelss failed");
  if (status != optim::reduced_camera_system::solve_status::ok) error_flag = true;
  rank_ = system_.rank();

  // Back-substitution: x_p = V^-1 b_p - Y x_c, with t0 and t1 summing Y x_c over the shared
  // unknowns and the point's cameras. q starts again at 0 to stay in step with ypc_.
  q = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::size_t p = active_[i];
    const double* bp = b + r + 2 * i;
    const double* ypg = ypg_.data() + 2 * s * i;
    const double* vi = vinv_.data() + 4 * i;
    double t0 = 0.0, t1 = 0.0;
    for (std::size_t t = 0; t < s; ++t) {
      t0 += ypg[t] * out[t];
      t1 += ypg[s + t] * out[t];
    }
    for (std::size_t o = obs_offsets_[p]; o < obs_offsets_[p + 1]; ++o, ++q) {
      const std::size_t c = obs_cameras_[o];
      const std::size_t k = camera_unknowns(c);
      const double* ypc = ypc_.data() + jc_offsets_[q];
      const double* xc = out + s + offsets_[c];
      for (std::size_t t = 0; t < k; ++t) {
        t0 += ypc[t] * xc[t];
        t1 += ypc[k + t] * xc[t];
      }
    }
    out[r + 2 * i] = vi[0] * bp[0] + vi[1] * bp[1] - t0;
    out[r + 2 * i + 1] = vi[2] * bp[0] + vi[3] * bp[1] - t1;
  }
}

// Computes b^T (J^T J + diag(d))^-1 b through a full solve. It overwrites quad_, so b must not
// point there, and it can throw or set error_flag as Xinv_b() does.
double rotation_bundle_adjuster::pinv_jtj_quadratic(const double* b) {
  Xinv_b(b, quad_.data());
  double sum = 0.0;
  const std::size_t n = unknown_count();
  for (std::size_t j = 0; j < n; ++j) sum += b[j] * quad_[j];
  return sum;
}

// x, dx and out point to the camera's own block, not to the whole vector. Intrinsics are added;
// the rotation step is composed on the left, R_new = R(dx) R(x). About one shared axis this equals
// adding the vectors, (0, 0, 0.2) and (0, 0, 0.1) giving (0, 0, 0.3), but for different axes it
// does not.
void rotation_bundle_adjuster::update_camera(std::size_t c, const double* x, const double* dx,
                                             double* out) const {
  const rotation_camera_block& cam = cameras[c];
  const std::size_t own = camera_model_unknown_count(cam.camera_model);
  for (std::size_t t = 0; t < own; ++t) out[t] = x[t] + dx[t];
  if (cam.rotation_free != 0) {
    double rs[9], rx[9], rn[9];
    rodrigues(dx + own, rs);
    rodrigues(x + own, rx);
    mat3_mul(rs, rx, rn);
    inverse_rodrigues(rn, out + own);
  }
}

// Applies a step to the compact vector without touching cameras or full_, so a trial step can be
// dropped by ignoring out. All three arrays hold unknown_count() values.
void rotation_bundle_adjuster::update_unknown(const double* x, const double* dx, double* out) {
  for (std::size_t t = 0; t < s_; ++t) out[t] = x[t] + dx[t];
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const std::size_t o = s_ + offsets_[c];
    update_camera(c, x + o, dx + o, out + o);
  }
  for (std::size_t i = 0; i < active_.size(); ++i)
    update_angle_pair(x + r_ + 2 * i, dx + r_ + 2 * i, out + r_ + 2 * i);
}

}  // namespace solvix
