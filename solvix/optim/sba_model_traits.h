// What a camera model of sparse_bundle_adjuster5 may declare beyond its
// cameras, and what the adjuster assumes when it does not:
//
//   shared_state, shared_size(s), pack_shared(s, out), unpack_shared(s, in):
//     the block all cameras share. Without them it is the shared intrinsics
//     (shared_intrinsics) by their camera model id, and the model's
//     unpack_camera and jacobians receive the intrinsics and the id; with
//     them they receive the whole state.
//   has_points = false: the model takes no 3D points (only its two-value
//     points in the direction points' place); set-up refuses them.
//   report_directions_first = true: the restart line counts the model's
//     two-value points first, as its callers number them.
//   scale_free_cameras = true: no residual depends on the scale of a
//     camera's block, so every free camera's block at unit length spans the
//     null space of the undamped reduced system, which is then solved with
//     that basis known.
//   needs_camera_unknowns = true: set-up fails as its workspace query would
//     when no camera has an unknown.
//   pack_direction(stored, x), unpack_direction(x, stored): a direction
//     point's two stored values to its unknowns and back, for a model whose
//     callers keep the angles in another order. Without them both copy.
//   update_direction(x, dx, out): a direction point's x (+) dx, for a model
//     that wraps an angle. Without it, plain addition.
//   ray, ray_of(angles), ray_residual(...), ray_jacobian(...): what a
//     direction point's observations share (its ray and the ray's
//     derivatives), made once per point for the residuals and the analytic
//     Jacobian instead of once per observation. The forward differences keep
//     direction_residual.
#pragma once

#include <cstddef>
#include <type_traits>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/camera_model.h"

namespace solvix::optim {

template <class Model>
struct sba_shared_state {
  using type = shared_intrinsics;
};
template <class Model>
  requires requires { typename Model::shared_state; }
struct sba_shared_state<Model> {
  using type = typename Model::shared_state;
};

struct sba_no_ray {};

template <class Model>
struct sba_ray_type {
  using type = sba_no_ray;
};
template <class Model>
  requires requires { typename Model::ray; }
struct sba_ray_type<Model> {
  using type = typename Model::ray;
};

template <class Model>
struct sba_model_traits {
  using shared_state = typename sba_shared_state<Model>::type;
  static constexpr bool custom_shared = !std::is_same_v<shared_state, shared_intrinsics>;

  static std::size_t shared_size(const shared_state& s) {
    if constexpr (custom_shared)
      return Model::shared_size(s);
    else
      return camera_model_parameter_count(s.camera_model);
  }
  static void pack_shared(const shared_state& s, double* out) {
    if constexpr (custom_shared)
      Model::pack_shared(s, out);
    else
      pack_intrinsics(s.intrinsics, s.camera_model, out);
  }
  static void unpack_shared(shared_state& s, const double* in) {
    if constexpr (custom_shared)
      Model::unpack_shared(s, in);
    else
      unpack_intrinsics(in, s.camera_model, s.intrinsics);
  }
  // What unpack_camera and the jacobians are given of the shared block.
  static decltype(auto) for_cameras(const shared_state& s) {
    if constexpr (custom_shared)
      return (s);
    else
      return (s.intrinsics);
  }
  static decltype(auto) for_jacobians(const shared_state& s) {
    if constexpr (custom_shared)
      return (s);
    else
      return s.camera_model;
  }

  static constexpr bool has_points = [] {
    if constexpr (requires { Model::has_points; })
      return Model::has_points;
    else
      return true;
  }();
  static constexpr bool report_directions_first = [] {
    if constexpr (requires { Model::report_directions_first; })
      return Model::report_directions_first;
    else
      return false;
  }();
  static constexpr bool scale_free_cameras = [] {
    if constexpr (requires { Model::scale_free_cameras; })
      return Model::scale_free_cameras;
    else
      return false;
  }();
  static constexpr bool needs_camera_unknowns = [] {
    if constexpr (requires { Model::needs_camera_unknowns; })
      return Model::needs_camera_unknowns;
    else
      return false;
  }();

  static void pack_direction(const double* stored, double* x) {
    if constexpr (requires { Model::pack_direction(stored, x); }) {
      Model::pack_direction(stored, x);
    } else {
      x[0] = stored[0];
      x[1] = stored[1];
    }
  }
  static void unpack_direction(const double* x, double* stored) {
    if constexpr (requires { Model::unpack_direction(x, stored); }) {
      Model::unpack_direction(x, stored);
    } else {
      stored[0] = x[0];
      stored[1] = x[1];
    }
  }
  static void update_direction(const double* x, const double* dx, double* out) {
    if constexpr (requires { Model::update_direction(x, dx, out); }) {
      Model::update_direction(x, dx, out);
    } else {
      for (std::size_t i = 0; i < Model::direction_unknowns; ++i) out[i] = x[i] + dx[i];
    }
  }

  using ray = typename sba_ray_type<Model>::type;
  static constexpr bool has_rays = !std::is_same_v<ray, sba_no_ray>;
};

}  // namespace solvix::optim
