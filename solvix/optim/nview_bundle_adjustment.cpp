/*
 * Chooses the projective or Euclidean adjuster from the reconstruction's mode, prepares its
 * intrinsics and limits, and logs the start and a failure. The adjusters' result codes are handed
 * on unchanged, and rec is altered only inside them.
 */
#include "solvix/optim/nview_bundle_adjustment.h"

#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/math/log.h"

namespace solvix::optim {

namespace {

void log_header(const char* kind, const nview_reconstruction& rec) {
  log_printf("\n%s bundle adjustment (%d points, %d views): ", kind,
             static_cast<int>(rec.points3d.size()), static_cast<int>(rec.cameras.size()));
  for (const auto& entry : rec.cameras) log_printf("%d, ", static_cast<int>(entry.first));
  log_printf("\n");
}

}  // namespace

int nview_bundle_adjustment(nview_reconstruction* rec, const track_segment* segments,
                            const observation_grid_entry* grid, std::uint64_t grid_columns,
                            double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                            const reconstruction_parameters* parameters,
                            const boost::function<void()>& progress) {
  // Leaves before any logging, so this -1 comes without a failure message.
  if (rec->mode == mode_two_view_focal) return -1;
  if (rec->mode == mode_projective) {
    log_header("Projective", *rec);
    // Values for a reconstruction without cameras; otherwise the first camera in the container
    // supplies them. The projective adjuster ignores this argument and takes the intrinsics of
    // each camera instead.
    double first[4] = {0.0, 0.0, 0.0, 1.0};
    if (!rec->cameras.empty()) {
      const nview_camera& c = rec->cameras.begin()->second;
      first[0] = c.focal;
      first[1] = c.cx;
      first[2] = c.cy;
      first[3] = c.aspect;
    }
    const int result = nview_bundle_adjustment_projective(
        *rec, segments, grid, grid_columns, first, parameters->robust_sigma,
        parameters->nview_projective_sba_max_iterations, parameters->lm_log_status, progress);
    if (result < 0) log_printf("Projective bundle adjustment failed\n");
    return result;
  }
  if (rec->mode != mode_euclidean) throw std::runtime_error("Unknown reconstruction mode");

  log_header("Euclidean", *rec);
  // The Euclidean adjuster takes one shared focal while the cameras carry their own, so they are
  // averaged: 1000 and 1200 give 1100.
  double sum = 0.0;
  for (const auto& entry : rec->cameras) sum += entry.second.focal;
  // The mean of no cameras is taken as 0.
  const double focal =
      rec->cameras.empty() ? 0.0 : sum / static_cast<double>(rec->cameras.size());
  // An unknown intrinsic_mode throws here, after the header is logged but before rec is touched.
  const camera_model_id camera_model = camera_model_of(intrinsic_mode, "Unknown intrinsic_mode");
  const int result = nview_bundle_adjustment_euclidean(
      *rec, segments, grid, static_cast<std::size_t>(grid_columns), {focal, cx, cy, aspect},
      camera_model, parameters->robust_sigma, parameters->nview_euclidean_sba_max_iterations,
      parameters->lm_log_status, progress);
  if (result < 0) log_printf("Euclidean bundle adjustment failed\n");
  return result;
}

}  // namespace solvix::optim
