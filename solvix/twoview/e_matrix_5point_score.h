// MSAC score of a candidate essential matrix over all correspondences of a
// calibrated pair: the squared pixel distances of both points to their
// two-step optimal correction onto x2ᵀ E x1 = 0, against the squared
// threshold.
//
// The five-point loop scores up to ten candidates per trial over the same
// set, so the correspondences are normalised once into one array per
// coordinate and scored several at a time in vector registers. Every point
// goes through the same operations, in the same order and rounding, as one
// at a time, and the cost is summed in index order: flags and cost are those
// of the plain per-point loop, bit for bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"

namespace solvix {

// Correspondences in pixels with their normalised coordinates,
// u = (x - cx) / focal and v = (y - cy) / (focal aspect) computed as the
// score does (by the reciprocals), one array per coordinate.
class normalised_correspondences {
 public:
  normalised_correspondences(std::uint64_t n, const correspondence_columns& pixels,
                             const camera_intrinsics& intrinsics1,
                             const camera_intrinsics& intrinsics2);

  std::uint64_t size() const { return n_; }
  const correspondence_columns& pixels() const { return pixels_; }
  const double* u1() const { return coordinates_.data(); }
  const double* v1() const { return u1() + n_; }
  const double* u2() const { return v1() + n_; }
  const double* v2() const { return u2() + n_; }

 private:
  std::uint64_t n_;
  correspondence_columns pixels_;
  std::vector<double> coordinates_;  // u1, v1, u2, v2, n each
};

// Sample rows of the loop, in pixels, from the normalised set's columns.
struct normalised_row_builder {
  point_correspondence operator()(const normalised_correspondences& data,
                                  std::uint64_t index) const {
    return correspondence_row_builder{}(data.pixels(), index);
  }
};

// The kernels behind the score, for tests: the widest the processor has
// (four lanes with AVX2, else two), or one point at a time. All give the same
// flags and cost; four lanes without AVX2 runs two.
enum class score_kernel { widest, one_lane, two_lanes, four_lanes };

struct e_matrix_5point_score {
  camera_intrinsics intrinsics1{};
  camera_intrinsics intrinsics2{};
  double squared_threshold = 0.0;

  // Writes one flag per correspondence (1 inlier, 0 outlier; a non-finite
  // error is an outlier) and returns the summed MSAC cost.
  double score(const matrix3& e, std::uint64_t n, const normalised_correspondences& points,
               std::span<std::uint32_t> flags,
               score_kernel kernel = score_kernel::widest) const;
  // The same from pixel columns, normalised for this one call.
  double score(const matrix3& e, std::uint64_t n, const correspondence_columns& points,
               std::span<std::uint32_t> flags) const;
};

}  // namespace solvix
