// The MSAC scorer of the rotation estimators: view-1 pixels are lifted to rays
// with view 1's focal length scaled by s1, rotated, and projected into view 2
// with its focal length scaled by s2; the error is the view-2 pixel distance.
#pragma once

#include "solvix/math/ransac.h"

#include <array>
#include <cstdint>
#include <span>

namespace solvix {

// A view's intrinsics in the form the rotation solvers use.
struct projection_scales {
  double focal, focal_aspect, cx, cy;
};

struct rotation_scorer {
  double squared_threshold;  // pixels squared
  projection_scales view1, view2;

  // R row-major; s1, s2 the focal factors of the two views.
  double score(const double* R, double s1, double s2, std::uint64_t n,
               const correspondence_columns& c, std::span<std::uint32_t> flags) const {
    const double f1 = s1 * view1.focal, f1a = s1 * view1.focal_aspect;
    const double f2 = s2 * view2.focal, f2a = s2 * view2.focal_aspect;
    double cost = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
      const double x = (c.x1[i] - view1.cx) / f1, y = (c.y1[i] - view1.cy) / f1a;
      const double X = R[0] * x + R[1] * y + R[2];
      const double Y = R[3] * x + R[4] * y + R[5];
      const double Z = R[6] * x + R[7] * y + R[8];
      const double du = f2 * X / Z + view2.cx - c.x2[i];
      const double dv = f2a * Y / Z + view2.cy - c.y2[i];
      cost += msac_cost(du * du + dv * dv, squared_threshold, flags[i]);
    }
    return cost;
  }
};

// Models: the rotation, preceded by `Factors` focal factors.
template <std::size_t Factors>
using rotation_model = std::array<double, Factors + 9>;

// Scores a model with no factor (s1 = s2 = 1), one factor on view 2 (fl1), one
// common factor (fl) or one factor per view (fl2).
enum class focal_factors { none, view2, common, each_view };

template <focal_factors F>
struct rotation_model_scorer {
  static constexpr std::size_t factor_count =
      F == focal_factors::none ? 0 : (F == focal_factors::each_view ? 2 : 1);
  using model_type = rotation_model<factor_count>;

  rotation_scorer scorer;

  double score(const model_type& m, std::uint64_t n, const correspondence_columns& c,
               std::span<std::uint32_t> flags) const {
    double s1 = 1.0, s2 = 1.0;
    if constexpr (F == focal_factors::view2) s2 = m[0];
    if constexpr (F == focal_factors::common) s1 = s2 = m[0];
    if constexpr (F == focal_factors::each_view) s1 = m[0], s2 = m[1];
    return scorer.score(m.data() + factor_count, s1, s2, n, c, flags);
  }
};

}  // namespace solvix
