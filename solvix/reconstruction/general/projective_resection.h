// The 3x4 camera of one frame of a projective reconstruction from matches of
// reconstructed points and their pixels: six-point samples solved by the
// direct linear transform under RANSAC, then a linear refit on every inlier.
//
// A camera is 12 doubles, the 3x3 block M row-major then the 3-vector t:
// X projects to ((M0 X + t0) / w, (M1 X + t1) / w) with w = M2 X + t2, in
// pixels. The sign of w is not tested.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "solvix/math/ransac.h"
#include "solvix/reconstruction/general/resection_matches.h"

namespace solvix {

using projective_camera = std::array<double, 12>;

struct projective_resection {
  using model_type = projective_camera;

  double squared_threshold = 0.0;  // pixels squared

  // The DLT on the matches whose flag is non-zero (every match when flags is
  // null): Hartley-normalised in 2D and 3D (both scales by sqrt 2), the null
  // vector by DGESVD, the camera denormalised and not rescaled. False, with
  // the camera untouched, for fewer than 6 matches, all matches at one point
  // in either space, a non-finite design matrix or a LAPACK failure.
  static bool dlt(std::uint64_t n, const resection_matches& matches, const std::uint32_t* flags,
                  projective_camera& camera);
  static bool refit_inliers(std::uint64_t n, const resection_matches& matches,
                            const std::uint32_t* flags, projective_camera& camera) {
    return dlt(n, matches, flags, camera);
  }

  // The DLT of one six-row sample: 1 with the camera in out[0], or 0.
  std::size_t fit(std::span<const resection_row> sample, std::span<projective_camera> out) const;

  // Truncated quadratic cost of the camera over n matches (msac_cost against
  // squared_threshold, a non-finite error an outlier); one flag per match.
  double residual(const projective_camera& camera, std::uint64_t n,
                  const resection_matches& matches, std::span<std::uint32_t> flags) const;

  // The names the RANSAC loop calls.
  std::size_t solve(std::span<const resection_row> sample, std::span<projective_camera> out) const {
    return fit(sample, out);
  }
  double score(const projective_camera& camera, std::uint64_t n, const resection_matches& matches,
               std::span<std::uint32_t> flags) const {
    return residual(camera, n, matches, flags);
  }
};

// Whether the refit camera replaces the search's: at least as many inliers
// and a strictly lower cost.
inline bool refit_replaces(std::uint64_t refit_inliers, double refit_cost,
                           std::uint64_t search_inliers, double search_cost) {
  return refit_inliers >= search_inliers && refit_cost < search_cost;
}

struct projective_resection_result {
  bool failed = true;
  std::vector<std::uint32_t> inliers;     // one flag per match, 1 inlier
  projective_camera camera{};             // pixels
  ransac_result<projective_camera> search;  // the loop's own outcome
  double squared_threshold = 0.0;

  std::uint64_t trials() const { return search.trials; }
  std::uint64_t outlier_count() const;
};

// Six-point RANSAC with `threshold` in pixels, then the refit on the
// inliers, which replaces the loop's camera only when it keeps at least as
// many inliers at a strictly lower cost.
projective_resection_result projective_resection_ransac(std::uint64_t n,
                                                        const resection_matches& matches,
                                                        double threshold,
                                                        std::uint64_t max_trials,
                                                        double confidence, std::mt19937& rng);

}  // namespace solvix
