/*
 * Refines one camera pose by handing a problem record to a Levenberg-Marquardt engine that works
 * through the record's cost, Jacobian and update methods. Both public entry points end in run(),
 * which packs the start pose into x as rotation vector x[0..2], translation x[3..5] and focal
 * x[6]; the three methods must agree on that layout. The Jacobian is taken for a rotation step
 * multiplied on the left, so the update has to apply it on the same side. `failed` starts true and
 * is cleared only after a normal stop, so an earlier return reports failure.
 */
#include "solvix/reconstruction/nonkeyframe/camera_resection.h"

#include <algorithm>

#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/robust_loss.h"

namespace solvix {

namespace {

// xr is kept apart from the translated point because a left rotation step turns R X and leaves t
// alone, so the rotation columns of the Jacobian need the untranslated vector.
struct projection {
  double xr[3];  // R X, before the translation
  double zc;
  double px, py;  // xc / zc, yc / zc
};

projection project(const double* R, const double* t, const double* X) {
  projection p;
  for (int r = 0; r < 3; ++r) p.xr[r] = R[3 * r] * X[0] + R[3 * r + 1] * X[1] + R[3 * r + 2] * X[2];
  p.zc = p.xr[2] + t[2];
  p.px = (p.xr[0] + t[0]) / p.zc;
  p.py = (p.xr[1] + t[1]) / p.zc;
  return p;
}

camera_resection_problem run(std::size_t n, const double* records, const camera_intrinsics& k,
                      bool with_focal, const double* start_R, const double* start_t,
                      double huber_threshold, std::uint64_t max_iterations,
                      std::uint32_t log_level, const boost::function<void()>& progress) {
  camera_resection_problem p;
  p.with_focal = with_focal;
  p.intrinsics = k;
  p.huber_threshold = huber_threshold;
  p.progress_callback = progress;
  p.log_level = static_cast<std::int32_t>(log_level);
  // Each record gives two residuals: 3 records give 6 for the 6 pose unknowns, 4 give 8 for the 7
  // with focal. Below that the result keeps `failed` true and empty data.
  if (n < (with_focal ? 4u : 3u)) return p;
  // One buffer serves both parts: for n = 3 it has 21 doubles, records in 0..14 and residuals in
  // 15..20. count() divides by 7, so the size must stay 7n.
  p.data.assign(7 * n, 0.0);
  std::copy(records, records + 5 * n, p.data.begin());

  double x[7];
  inverse_rodrigues(start_R, x);
  std::copy(start_t, start_t + 3, x + 3);
  x[6] = k.focal;
  const std::size_t unknowns = with_focal ? 7 : 6;
  optim::dense_lm_optimizer engine(2 * n, unknowns);
  engine.optimize(p, x, p.residuals(), max_iterations);
  engine.swap(p.optimizer);
  // On any other stop the result carries the optimizer's state, but R and t keep their identity
  // and zero defaults.
  if (!optim::stopped_normally(p.optimizer.info)) return p;
  p.failed = false;
  rodrigues(x, p.R);
  std::copy(x + 3, x + 6, p.t);
  if (with_focal) p.intrinsics.focal = x[6];
  return p;
}

}  // namespace

void camera_resection_problem::compute_cost(const double* x, double* fvec) {
  double Rx[9];
  rodrigues(x, Rx);
  const double f = with_focal ? x[6] : intrinsics.focal;
  const double cx = intrinsics.cx, cy = intrinsics.cy, a = intrinsics.aspect;
  for (std::size_t i = 0; i < count(); ++i) {
    const double* rec = records() + 5 * i;
    const projection p = project(Rx, x + 3, rec);
    double eu = f * p.px + cx - rec[3];
    double ev = f * a * p.py + cy - rec[4];
    // Weights eu and ev in place as one pair, so it must come after both are complete and before
    // they are stored.
    optim::huber_weight_pair(huber_threshold, eu, ev, nullptr);
    fvec[2 * i] = eu;
    fvec[2 * i + 1] = ev;
  }
}

void camera_resection_problem::compute_jacobian(const double* x, const double*, math::block_view j) {
  double Rx[9];
  rodrigues(x, Rx);
  const double f = with_focal ? x[6] : intrinsics.focal;
  const double cx = intrinsics.cx, cy = intrinsics.cy, a = intrinsics.aspect;
  const int cols = with_focal ? 7 : 6;
  for (std::size_t i = 0; i < count(); ++i) {
    const double* rec = records() + 5 * i;
    const projection p = project(Rx, x + 3, rec);
    const double* q = p.xr;
    const double z = p.zc;
    // Pixel derivatives by a left rotation step, the translation and the focal.
    const double ju[7] = {f * (-p.px * q[1]) / z, f * (q[2] + p.px * q[0]) / z, f * (-q[1]) / z,
                          f / z, 0.0, -f * p.px / z, p.px};
    const double jv[7] = {f * a * (-q[2] - p.py * q[1]) / z, f * a * (p.py * q[0]) / z,
                          f * a * q[0] / z, 0.0, f * a / z, -f * a * p.py / z, a * p.py};
    double eu = f * p.px + cx - rec[3];
    double ev = f * a * p.py + cy - rec[4];
    double m[4];
    // The raw residuals are rebuilt because m depends on them; m is the 2x2 factor that carries
    // the raw pixel derivatives over to the weighted residuals.
    optim::huber_weight_pair(huber_threshold, eu, ev, m);
    // Record i owns rows 2i and 2i + 1, matching fvec: i = 3 fills rows 6 and 7.
    double* r0 = j.row + 2 * i * j.stride;
    double* r1 = r0 + j.stride;
    for (int c = 0; c < cols; ++c) {
      r0[c] = m[0] * ju[c] + m[1] * jv[c];
      r1[c] = m[2] * ju[c] + m[3] * jv[c];
    }
  }
}

void camera_resection_problem::update_unknown(const double* x, const double* step, double* x_new) {
  double Rx[9], S[9], N[9];
  rodrigues(x, Rx);
  rodrigues(step, S);
  // Rotation vectors do not add, so the step is composed as a matrix, S on the left, and converted
  // back; translation and focal simply add.
  mat3_mul(S, Rx, N, 0.0);
  inverse_rodrigues(N, x_new);
  for (int i = 3; i < (with_focal ? 7 : 6); ++i) x_new[i] = x[i] + step[i];
}

camera_resection_problem camera_resection(std::size_t n, const double* records,
                                   const camera_intrinsics& intrinsics, const double* start_R,
                                   const double* start_t, double huber_threshold,
                                   std::uint64_t max_iterations, std::uint32_t log_level,
                                   const boost::function<void()>& progress) {
  return run(n, records, intrinsics, false, start_R, start_t, huber_threshold, max_iterations,
             log_level, progress);
}

camera_resection_problem camera_resection_focal(std::size_t n, const double* records, double start_focal,
                                         double cx, double cy, double aspect,
                                         const double* start_R, const double* start_t,
                                         double huber_threshold, std::uint64_t max_iterations,
                                         std::uint32_t log_level,
                                         const boost::function<void()>& progress) {
  return run(n, records, {start_focal, cx, cy, aspect}, true, start_R, start_t, huber_threshold,
             max_iterations, log_level, progress);
}

}  // namespace solvix
