#include "solvix/twoview/e_matrix_5point_score.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Clang refuses the 32-byte vector the AVX2 square root returns outside a
// file built for AVX, so its builds (the fuzz targets) take the one-lane loop.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define VISTREL_VECTOR_SCORE 1
// The helpers pass vectors by value but are all inlined into the two vector
// entry points; no vector crosses a call, so GCC's ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Built with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would round differently from the separate operations of one point at a time.

namespace solvix {

normalised_correspondences::normalised_correspondences(std::uint64_t n,
                                                       const correspondence_columns& pixels,
                                                       const camera_intrinsics& k1,
                                                       const camera_intrinsics& k2)
    : n_(n), pixels_(pixels), coordinates_(4 * n) {
  const double inv_fx1 = 1.0 / k1.focal, inv_fy1 = 1.0 / (k1.focal * k1.aspect);
  const double inv_fx2 = 1.0 / k2.focal, inv_fy2 = 1.0 / (k2.focal * k2.aspect);
  double* const u1 = coordinates_.data();
  double* const v1 = u1 + n;
  double* const u2 = v1 + n;
  double* const v2 = u2 + n;
  for (std::uint64_t i = 0; i < n; ++i) {
    u1[i] = (pixels.x1[i] - k1.cx) * inv_fx1;
    v1[i] = (pixels.y1[i] - k1.cy) * inv_fy1;
    u2[i] = (pixels.x2[i] - k2.cx) * inv_fx2;
    v2[i] = (pixels.y2[i] - k2.cy) * inv_fy2;
  }
}

namespace {

// The candidate and the pixel scales, broadcast to the lane type V.
template <class V>
struct score_constants {
  V e[9];
  V focal1, fy1, focal2, fy2, threshold, half, two;
};

// The squared pixel errors of `width` correspondences at once (V holds
// `width` doubles). Operation for operation the per-point correction.
template <class V, class Sqrt>
[[gnu::always_inline]] inline void squared_errors(const score_constants<V>& k, const V& pu,
                                                  const V& pv, const V& qu, const V& qv,
                                                  const Sqrt& sqrt, V& error1, V& error2) {
  const V* e = k.e;
  // m = (E p)₀₁, m' = (Eᵀ q)₀₁, c = qᵀ E p, Ê the upper-left 2x2 of E.
  const V m0 = e[0] * pu + e[1] * pv + e[2];
  const V m1 = e[3] * pu + e[4] * pv + e[5];
  const V m2 = e[6] * pu + e[7] * pv + e[8];
  const V n0 = e[0] * qu + e[3] * qv + e[6];
  const V n1 = e[1] * qu + e[4] * qv + e[7];
  const V c = qu * m0 + qv * m1 + m2;
  const V en0 = e[0] * n0 + e[1] * n1, en1 = e[3] * n0 + e[4] * n1;  // Ê m'
  const V em0 = e[0] * m0 + e[3] * m1, em1 = e[1] * m0 + e[4] * m1;  // Êᵀ m
  const V a = m0 * en0 + m1 * en1;
  const V b = k.half * (m0 * m0 + m1 * m1 + n0 * n0 + n1 * n1);
  const V d = sqrt(b * b - a * c);
  const V l = c / (b + d);

  // Second step from the first correction.
  const V mm0 = m0 - l * en0, mm1 = m1 - l * en1;
  const V nn0 = n0 - l * em0, nn1 = n1 - l * em1;
  const V l2 = l * k.two * d / (mm0 * mm0 + mm1 * mm1 + nn0 * nn0 + nn1 * nn1);

  // Pixel offsets of the corrected points from the observed ones.
  const V dx1 = k.focal1 * l2 * nn0, dy1 = k.fy1 * l2 * nn1;
  const V dx2 = k.focal2 * l2 * mm0, dy2 = k.fy2 * l2 * mm1;
  error1 = dx1 * dx1 + dy1 * dy1;
  error2 = dx2 * dx2 + dy2 * dy2;
}

// x in every lane (its sign of zero included).
template <class V>
[[gnu::always_inline]] inline V splat(double x) {
  if constexpr (std::is_same_v<V, double>) {
    return x;
  } else {
    V v;
    for (std::size_t j = 0; j < sizeof(V) / sizeof(double); ++j) v[j] = x;
    return v;
  }
}

template <class V>
score_constants<V> broadcast(const matrix3& e, const e_matrix_5point_score& s) {
  score_constants<V> k;
  for (int i = 0; i < 9; ++i) k.e[i] = splat<V>(e[i]);
  k.focal1 = splat<V>(s.intrinsics1.focal);
  k.fy1 = splat<V>(s.intrinsics1.focal * s.intrinsics1.aspect);
  k.focal2 = splat<V>(s.intrinsics2.focal);
  k.fy2 = splat<V>(s.intrinsics2.focal * s.intrinsics2.aspect);
  k.threshold = splat<V>(s.squared_threshold);
  k.half = splat<V>(0.5);
  k.two = splat<V>(2.0);
  return k;
}

// One point at a time, from `first` to n; adds to cost in index order.
double score_points(const score_constants<double>& k, const normalised_correspondences& p,
                    std::uint64_t first, std::uint64_t n, std::uint32_t* flags, double cost) {
  const auto root = [](double x) { return std::sqrt(x); };
  for (std::uint64_t i = first; i < n; ++i) {
    double e1, e2;
    squared_errors(k, p.u1()[i], p.v1()[i], p.u2()[i], p.v2()[i], root, e1, e2);
    cost += msac_cost(e1, e2, k.threshold, flags[i]);
  }
  return cost;
}

#ifdef VISTREL_VECTOR_SCORE
typedef double double2 __attribute__((vector_size(16)));
typedef double double4 __attribute__((vector_size(32)));
typedef long long long2 __attribute__((vector_size(16)));
typedef long long long4 __attribute__((vector_size(32)));

template <class V>
[[gnu::always_inline]] inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The lanes' MSAC terms added to the cost one after the other, as the plain
// loop adds them; the adds overlap the next points' arithmetic.
template <class V, class Mask, int width, class Sqrt>
[[gnu::always_inline]] inline double score_lanes(const e_matrix_5point_score& s,
                                                 const matrix3& e,
                                                 const normalised_correspondences& p,
                                                 std::uint64_t n, std::uint32_t* flags,
                                                 const Sqrt& sqrt) {
  const score_constants<V> k = broadcast<V>(e, s);
  double cost = 0.0;
  std::uint64_t i = 0;
  for (; i + width <= n; i += width) {
    const V pu = load<V>(p.u1() + i), pv = load<V>(p.v1() + i);
    const V qu = load<V>(p.u2() + i), qv = load<V>(p.v2() + i);
    V e1, e2;
    squared_errors(k, pu, pv, qu, qv, sqrt, e1, e2);
    // Ordered comparisons: false for NaN, so a non-finite error is an outlier.
    const Mask inlier = (e1 <= k.threshold) & (e2 <= k.threshold);
    const V term = inlier ? e1 + e2 : k.threshold;
    for (int j = 0; j < width; ++j) {
      flags[i + j] = static_cast<std::uint32_t>(inlier[j] & 1);
      cost += term[j];
    }
  }
  return score_points(broadcast<double>(e, s), p, i, n, flags, cost);
}

double score_sse2(const e_matrix_5point_score& s, const matrix3& e,
                  const normalised_correspondences& p, std::uint64_t n, std::uint32_t* flags) {
  return score_lanes<double2, long2, 2>(s, e, p, n, flags,
                                        [](const double2& x) { return double2(_mm_sqrt_pd(__m128d(x))); });
}

__attribute__((target("avx2"))) double score_avx2(const e_matrix_5point_score& s,
                                                  const matrix3& e,
                                                  const normalised_correspondences& p,
                                                  std::uint64_t n, std::uint32_t* flags) {
  return score_lanes<double4, long4, 4>(
      s, e, p, n, flags,
      [](const double4& x) __attribute__((target("avx2"))) {
        return double4(_mm256_sqrt_pd(__m256d(x)));
      });
}
#endif

}  // namespace

double e_matrix_5point_score::score(const matrix3& e, std::uint64_t n,
                                    const normalised_correspondences& points,
                                    std::span<std::uint32_t> flags, score_kernel kernel) const {
#ifdef VISTREL_VECTOR_SCORE
  static const bool avx2 = __builtin_cpu_supports("avx2");
  switch (kernel) {
    case score_kernel::one_lane:
      break;
    case score_kernel::two_lanes:
      return score_sse2(*this, e, points, n, flags.data());
    case score_kernel::widest:
    case score_kernel::four_lanes:
      return avx2 ? score_avx2(*this, e, points, n, flags.data())
                  : score_sse2(*this, e, points, n, flags.data());
  }
#else
  (void)kernel;
#endif
  return score_points(broadcast<double>(e, *this), points, 0, n, flags.data(), 0.0);
}

double e_matrix_5point_score::score(const matrix3& e, std::uint64_t n,
                                    const correspondence_columns& points,
                                    std::span<std::uint32_t> flags) const {
  return score(e, n, normalised_correspondences(n, points, intrinsics1, intrinsics2), flags);
}

}  // namespace solvix
