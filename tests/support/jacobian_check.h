// The one Jacobian checker of the tests: central differences of a residual
// function taken through the problem's own step rule (x (+) dx), so a
// rotation composed on the left or a wrapped angle is differentiated as the
// optimiser moves it, and the comparison of analytic rows with them.
//
//   column j:  (f(x (+) h e_j) - f(x (+) -h e_j)) / 2h
//   along p:   (f(x (+) h p)   - f(x (+) -h p))   / 2h    (= J p)
//
// For the camera models of sparse_bundle_adjuster5 the checker also takes
// one observation apart: its shared, camera and point columns against the
// model's analytic rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/camera_model.h"

namespace vistrel::support {

// h for unknown value v: base scaled by |v| from 1 on, or base itself.
struct difference_step {
  double base = 1e-6;
  bool relative = true;
  double at(double v) const { return relative ? base * std::max(1.0, std::fabs(v)) : base; }
};

class central_differences {
 public:
  using residual_fn = std::function<void(const double* x, double* f)>;
  using step_fn = std::function<void(const double* x, const double* dx, double* out)>;

  // m residuals of f; `step` is x (+) dx, plain addition when empty.
  central_differences(std::size_t m, residual_fn f, step_fn step = {})
      : m_(m), f_(std::move(f)), step_(std::move(step)) {}

  // Column j of the numeric Jacobian at x with the step h.
  std::vector<double> column(const std::vector<double>& x, std::size_t j, double h) const {
    std::vector<double> dx(x.size(), 0.0);
    dx[j] = 1.0;
    return along(x, dx, h);
  }

  // J p at x, differenced along p scaled by h.
  std::vector<double> along(const std::vector<double>& x, const std::vector<double>& p,
                            double h) const {
    const std::size_t n = x.size();
    std::vector<double> dx(n), plus(n), minus(n), fp(m_), fm(m_), out(m_);
    for (std::size_t i = 0; i < n; ++i) dx[i] = h * p[i];
    advance(x, dx, plus);
    for (double& v : dx) v = -v;
    advance(x, dx, minus);
    f_(plus.data(), fp.data());
    f_(minus.data(), fm.data());
    for (std::size_t i = 0; i < m_; ++i) out[i] = (fp[i] - fm[i]) / (2 * h);
    return out;
  }

  // Every column of the analytic Jacobian (row-major, `stride` doubles a
  // row) within tolerance (1 + |analytic|) of its differences.
  void expect_matches(const double* analytic, std::size_t stride, const std::vector<double>& x,
                      difference_step step, double tolerance, const std::string& what) const {
    for (std::size_t j = 0; j < x.size(); ++j) {
      const std::vector<double> numeric = column(x, j, step.at(x[j]));
      for (std::size_t r = 0; r < m_; ++r) {
        const double a = analytic[r * stride + j];
        EXPECT_NEAR(a, numeric[r], tolerance * (1 + std::fabs(a)))
            << what << " column " << j << " row " << r;
      }
    }
  }

 private:
  void advance(const std::vector<double>& x, const std::vector<double>& dx,
               std::vector<double>& out) const {
    if (step_) {
      step_(x.data(), dx.data(), out.data());
    } else {
      for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i] + dx[i];
    }
  }

  std::size_t m_;
  residual_fn f_;
  step_fn step_;
};

// One observation of a camera model of sparse_bundle_adjuster5, seen from
// `start` with the shared intrinsics `shared` of `shared_model`: the model's
// analytic shared, camera and point rows against central differences (the
// shared and camera unknowns stepped relatively, through the model's own
// update for the camera, the point's values by an absolute step). A
// direction point (direction = true) takes the model's direction residual
// and rows and Model::direction_unknowns values; a 3D point three.
template <class Model>
void expect_observation_jacobian(const typename Model::camera& start, std::uint32_t shared_model,
                                 const solvix::camera_intrinsics& shared, const double* point,
                                 double weight, bool direction, double tolerance) {
  constexpr double kStep = 1e-6;
  const std::size_t s = solvix::camera_model_parameter_count(shared_model);
  const std::size_t nc = Model::block_size(start);
  const std::size_t dim = direction ? Model::direction_unknowns : 3;
  const double observed[2] = {100.0, -50.0};

  auto residual = [&](const solvix::camera_intrinsics& k, const double* block, const double* X,
                      double* r) {
    typename Model::camera c = start;
    Model::unpack_camera(c, k, block);
    if constexpr (Model::direction_unknowns != 0) {
      if (direction) {
        Model::direction_residual(c, X, observed, weight, r);
        return;
      }
    }
    if constexpr (requires { &Model::residual; }) Model::residual(c, X, observed, weight, r);
  };

  std::vector<double> block(nc);
  Model::pack_camera(start, block.data());
  typename Model::camera current = start;
  Model::unpack_camera(current, shared, block.data());
  std::vector<double> js(2 * s), jc(2 * nc), jp(2 * 3);
  if constexpr (Model::direction_unknowns != 0) {
    if (direction)
      Model::direction_jacobian(current, shared_model, point, observed, weight, js.data(), s,
                                jc.data(), jp.data());
  }
  if constexpr (requires { &Model::observation_jacobian; }) {
    if (!direction)
      Model::observation_jacobian(current, shared_model, point, observed, weight, js.data(), s,
                                  jc.data(), jp.data());
  }

  std::vector<double> packed(4, 0.0);
  solvix::pack_intrinsics(shared, shared_model, packed.data());
  packed.resize(s);
  const central_differences by_shared(2, [&](const double* x, double* r) {
    solvix::camera_intrinsics k = shared;
    solvix::unpack_intrinsics(x, shared_model, k);
    residual(k, block.data(), point, r);
  });
  by_shared.expect_matches(js.data(), s, packed, {kStep, true}, tolerance, "shared");

  const central_differences by_camera(
      2, [&](const double* x, double* r) { residual(shared, x, point, r); },
      [&](const double* x, const double* dx, double* out) {
        Model::update_camera(start, x, dx, out);
      });
  by_camera.expect_matches(jc.data(), nc, block, {kStep, true}, tolerance, "camera");

  const central_differences by_point(
      2, [&](const double* x, double* r) { residual(shared, block.data(), x, r); });
  by_point.expect_matches(jp.data(), dim, std::vector<double>(point, point + dim),
                          {kStep, false}, tolerance, "point");
}

}  // namespace vistrel::support
