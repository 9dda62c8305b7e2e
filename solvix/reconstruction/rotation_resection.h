// Rotation (and focal) of one camera of a tripod solve from known ray
// directions and their pixels in that camera, read through strided views so
// the same operation serves separate direction and observation arrays (3 + 2)
// and 5-double correspondence records.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/rotation_resection_problem.h"

namespace solvix {

// Element i is base[i * stride + index].
struct strided_view {
  const double* base;
  std::size_t stride;
  std::size_t index;

  double operator[](std::size_t i) const { return base[i * stride + index]; }
};

// The refined rotation is in R, failure (too few observations included) in
// error_flag; huber_threshold is the robust sigma squared.
optim::rotation_resection_problem resect_rotation(
    std::size_t n, strided_view x, strided_view y, strided_view z, strided_view u,
    strided_view v, const double* start_rotation, const camera_intrinsics& intrinsics,
    double huber_threshold, std::size_t max_iterations, const boost::function<void()>& progress,
    std::uint32_t log_level);

optim::rotation_focal_resection_problem resect_rotation_focal(
    std::size_t n, strided_view x, strided_view y, strided_view z, strided_view u,
    strided_view v, const double* start_rotation, double start_focal, double cx, double cy,
    double aspect, double huber_threshold, std::size_t max_iterations,
    const boost::function<void()>& progress, std::uint32_t log_level);

}  // namespace solvix
