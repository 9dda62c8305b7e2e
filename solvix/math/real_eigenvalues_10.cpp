#include "solvix/math/real_eigenvalues_10.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace solvix::math {
namespace {

constexpr int n = real_eigen_order;
constexpr double ulp = DBL_EPSILON;  // relative spacing of doubles, 2^-52
constexpr double safe_min = DBL_MIN;

struct matrix10 {
  double* a;
  double& operator()(int i, int j) const { return a[i + n * j]; }
};

double sign_of(double magnitude, double sign) { return std::copysign(std::abs(magnitude), sign); }

// sqrt(x^2 + y^2) without overflow.
double hypot2(double x, double y) {
  const double w = std::max(std::abs(x), std::abs(y)), z = std::min(std::abs(x), std::abs(y));
  if (z == 0.0 || w > DBL_MAX) return w;
  const double r = z / w;
  return w * std::sqrt(1.0 + r * r);
}

// The block lo .. hi that still needs the QR iteration: rows and columns
// that isolate an eigenvalue are moved below and before it, as DGEBAL
// permutes, so the eigenvalues keep DGEEV's places.
struct active_block {
  int lo, hi;
};

[[gnu::always_inline]] inline active_block isolate_eigenvalues(const matrix10& h) {
  int lo = 0, hi = n - 1;
  const auto exchange = [&](int j, int m) {
    if (j == m) return;
    for (int r = 0; r <= hi; ++r) std::swap(h(r, j), h(r, m));
    for (int c = lo; c < n; ++c) std::swap(h(j, c), h(m, c));
  };
  // A row with no other non-zero entry left of hi goes to the bottom.
  for (bool found = true; found;) {
    found = false;
    for (int j = hi; j >= 0 && !found; --j) {
      bool isolated = true;
      for (int c = 0; c <= hi && isolated; ++c) isolated = c == j || h(j, c) == 0.0;
      if (!isolated) continue;
      exchange(j, hi);
      if (hi == 0) return {0, 0};
      --hi;
      found = true;
    }
  }
  // A column with no other non-zero entry in lo .. hi goes to the front.
  for (bool found = true; found;) {
    found = false;
    for (int j = lo; j <= hi && !found; ++j) {
      bool isolated = true;
      for (int r = lo; r <= hi && isolated; ++r) isolated = r == j || h(r, j) == 0.0;
      if (!isolated) continue;
      exchange(j, lo);
      ++lo;
      found = true;
    }
  }
  return {lo, hi};
}

// Scales rows and columns of the block by powers of two until each row and
// column have comparable norms; a similarity, so the spectrum is unchanged
// and exactly so.
[[gnu::always_inline]] inline void balance(const matrix10& h, active_block b) {
  constexpr double radix = 2.0, factor = 0.95;
  const double sfmin1 = safe_min / ulp, sfmax1 = 1.0 / sfmin1;
  const double sfmin2 = sfmin1 * radix, sfmax2 = 1.0 / sfmin2;
  double scale[n];
  std::fill(scale, scale + n, 1.0);
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = b.lo; i <= b.hi; ++i) {
      double c2 = 0.0, r2 = 0.0, ca = 0.0, ra = 0.0;
      for (int k = b.lo; k <= b.hi; ++k) {
        const double column = h(k, i), row = h(i, k);
        c2 += column * column;
        r2 += row * row;
      }
      for (int k = 0; k <= b.hi; ++k) ca = std::max(ca, std::abs(h(k, i)));
      for (int k = b.lo; k < n; ++k) ra = std::max(ra, std::abs(h(i, k)));
      double c = std::sqrt(c2), r = std::sqrt(r2);
      if (c == 0.0 || r == 0.0) continue;
      double g = r / radix, f = 1.0;
      const double s = c + r;
      while (c < g && std::max({f, c, ca}) < sfmax2 && std::min({r, g, ra}) > sfmin2) {
        f *= radix;
        c *= radix;
        ca *= radix;
        r /= radix;
        g /= radix;
        ra /= radix;
      }
      g = c / radix;
      while (g >= r && std::max(r, ra) < sfmax2 && std::min({f, c, g, ca}) > sfmin2) {
        f /= radix;
        c /= radix;
        g /= radix;
        ca /= radix;
        r *= radix;
        ra *= radix;
      }
      if (c + r >= factor * s) continue;
      if (f < 1.0 && scale[i] < 1.0 && f * scale[i] <= sfmin1) continue;
      if (f > 1.0 && scale[i] > 1.0 && scale[i] >= sfmax1 / f) continue;
      scale[i] *= f;
      changed = true;
      // Entries of row i before lo and of column i below hi are zero.
      const double inverse = 1.0 / f;
      for (int k = 0; k < n; ++k) h(i, k) *= inverse;
      for (int k = 0; k < n; ++k) h(k, i) *= f;
    }
  }
}

// Householder reflector I - tau v v^T, v = (1, x), that maps (alpha, x) to
// (beta, 0); alpha becomes beta and x becomes v's tail. One square root and
// one division: the QR sweep waits on this at every step.
[[gnu::always_inline]] inline double make_reflector(int size, double& alpha, double* x) {
  double norm2 = 0.0;
  for (int i = 0; i < size - 1; ++i) norm2 += x[i] * x[i];
  if (norm2 == 0.0) return 0.0;
  constexpr double tiny = 0x1p-900, huge = 0x1p+900;  // squares stay normal
  const double sum = alpha * alpha + norm2;
  const double length = sum > tiny && sum < huge ? std::sqrt(sum) : hypot2(alpha, std::sqrt(norm2));
  const double beta = -sign_of(length, alpha);
  const double d = alpha - beta;  // |d| >= |beta|: no cancellation
  const double q = 1.0 / (beta * d);
  const double inverse = beta * q, tau = -d * d * q;
  for (int i = 0; i < size - 1; ++i) x[i] *= inverse;
  alpha = beta;
  return tau;
}

// Upper Hessenberg form of the block by reflections from both sides; the
// reflectors are not kept (only the eigenvalues are wanted).
[[gnu::always_inline]] inline void reduce_to_hessenberg(const matrix10& h, active_block b) {
  for (int k = b.lo; k < b.hi - 1; ++k) {
    double v[n];
    const int size = b.hi - k;  // rows k + 1 .. hi
    double alpha = h(k + 1, k);
    for (int i = 1; i < size; ++i) v[i] = h(k + 1 + i, k);
    const double tau = make_reflector(size, alpha, v + 1);
    h(k + 1, k) = alpha;
    for (int i = k + 2; i <= b.hi; ++i) h(i, k) = 0.0;
    if (tau == 0.0) continue;
    v[0] = 1.0;
    // From the left on columns k + 1 onwards.
    for (int j = k + 1; j < n; ++j) {
      double sum = 0.0;
      for (int i = 0; i < size; ++i) sum += v[i] * h(k + 1 + i, j);
      sum *= tau;
      for (int i = 0; i < size; ++i) h(k + 1 + i, j) -= sum * v[i];
    }
    // From the right on all rows (those below hi are zero in these columns).
    double sums[n] = {};
    for (int i = 0; i < size; ++i)
      for (int r = 0; r < n; ++r) sums[r] += h(r, k + 1 + i) * v[i];
    for (int i = 0; i < size; ++i) {
      const double tv = tau * v[i];
      for (int r = 0; r < n; ++r) h(r, k + 1 + i) -= sums[r] * tv;
    }
  }
}

struct eigen_pair {
  double re1, im1, re2, im2;
};

// Eigenvalues of the 2 x 2 block [[a, b], [c, d]] as DLANV2 standardises it:
// real (both imaginary parts exactly 0) or a conjugate pair.
[[gnu::always_inline]] inline eigen_pair block_eigenvalues(double a, double b, double c, double d) {
  constexpr double multpl = 4.0;
  if (c == 0.0) {
  } else if (b == 0.0) {
    std::swap(a, d);
    b = -c;
    c = 0.0;
  } else if (a - d == 0.0 && std::signbit(b) != std::signbit(c)) {
  } else {
    double temp = a - d;
    double p = 0.5 * temp;
    const double bcmax = std::max(std::abs(b), std::abs(c));
    const double bcmis = std::min(std::abs(b), std::abs(c)) * sign_of(1.0, b) * sign_of(1.0, c);
    double scale = std::max(std::abs(p), bcmax);
    double z = (p / scale) * p + (bcmax / scale) * bcmis;
    if (z >= multpl * ulp) {
      // Real and apart.
      z = p + sign_of(std::sqrt(scale) * std::sqrt(z), p);
      a = d + z;
      d = d - (bcmax / z) * bcmis;
      b = b - c;
      c = 0.0;
    } else {
      // Complex, or real and (almost) equal: make the diagonal entries equal.
      const double safmn2 = std::ldexp(1.0, -485), safmx2 = 1.0 / safmn2;
      double sigma = b + c;
      for (int count = 1; count <= 20; ++count) {
        scale = std::max(std::abs(temp), std::abs(sigma));
        if (scale >= safmx2) {
          sigma *= safmn2;
          temp *= safmn2;
        } else if (scale <= safmn2) {
          sigma *= safmx2;
          temp *= safmx2;
        } else {
          break;
        }
      }
      p = 0.5 * temp;
      const double tau = hypot2(sigma, temp);
      const double cs = std::sqrt(0.5 * (1.0 + std::abs(sigma) / tau));
      const double sn = -(p / (tau * cs)) * sign_of(1.0, sigma);
      const double aa = a * cs + b * sn, bb = -a * sn + b * cs;
      const double cc = c * cs + d * sn, dd = -c * sn + d * cs;
      b = bb * cs + dd * sn;
      c = -aa * sn + cc * cs;
      temp = 0.5 * ((aa * cs + cc * sn) + (-bb * sn + dd * cs));
      a = temp;
      d = temp;
      if (c != 0.0) {
        if (b != 0.0) {
          if (std::signbit(b) == std::signbit(c)) {
            // Real: split the equal diagonal.
            const double sab = std::sqrt(std::abs(b)), sac = std::sqrt(std::abs(c));
            p = sign_of(sab * sac, c);
            a = temp + p;
            d = temp - p;
            b = b - c;
            c = 0.0;
          }
        } else {
          b = -c;
          c = 0.0;
        }
      }
    }
  }
  if (c == 0.0) return {a, 0.0, d, 0.0};
  const double im = std::sqrt(std::abs(b)) * std::sqrt(std::abs(c));
  return {a, im, d, -im};
}

// Francis double-shift QR on the active blocks of the Hessenberg matrix,
// eigenvalues only.
[[gnu::always_inline]] inline bool hessenberg_eigenvalues(const matrix10& h, active_block b,
                                                          double* wr, double* wi) {
  constexpr int exceptional_every = 10;
  constexpr double dat1 = 0.75, dat2 = -0.4375;
  constexpr int max_iterations = 30 * n;
  const double small = safe_min * (static_cast<double>(b.hi - b.lo + 1) / ulp);

  int iterations_since_deflation = 0;
  for (int i = 0; i < n; ++i) {
    if (i >= b.lo && i <= b.hi) continue;
    wr[i] = h(i, i);  // isolated
    wi[i] = 0.0;
  }
  for (int i = b.hi; i >= b.lo;) {
    int l = b.lo;  // the active block is l .. i
    bool converged = false;
    for (int its = 0; its <= max_iterations; ++its) {
      // A negligible subdiagonal entry splits the active block.
      int k = i;
      for (; k > l; --k) {
        const double sub = std::abs(h(k, k - 1));
        if (sub <= small) break;
        double tst = std::abs(h(k - 1, k - 1)) + std::abs(h(k, k));
        if (tst == 0.0) {
          if (k - 2 >= b.lo) tst += std::abs(h(k - 1, k - 2));
          if (k + 1 <= b.hi) tst += std::abs(h(k + 1, k));
        }
        if (sub <= ulp * tst) {
          const double ab = std::max(sub, std::abs(h(k - 1, k)));
          const double ba = std::min(sub, std::abs(h(k - 1, k)));
          const double aa = std::max(std::abs(h(k, k)), std::abs(h(k - 1, k - 1) - h(k, k)));
          const double bb = std::min(std::abs(h(k, k)), std::abs(h(k - 1, k - 1) - h(k, k)));
          const double s = aa + ab;
          if (ba * (ab / s) <= std::max(small, ulp * (bb * (aa / s)))) break;
        }
      }
      l = k;
      if (l > b.lo) h(l, l - 1) = 0.0;
      if (l >= i - 1) {
        converged = true;
        break;
      }
      ++iterations_since_deflation;

      // Shifts: the trailing 2 x 2 block, or an exceptional pair.
      double h11, h12, h21, h22;
      if (iterations_since_deflation % (2 * exceptional_every) == 0) {
        const double s = std::abs(h(i, i - 1)) + std::abs(h(i - 1, i - 2));
        h11 = dat1 * s + h(i, i);
        h12 = dat2 * s;
        h21 = s;
        h22 = h11;
      } else if (iterations_since_deflation % exceptional_every == 0) {
        const double s = std::abs(h(l + 1, l)) + std::abs(h(l + 2, l + 1));
        h11 = dat1 * s + h(l, l);
        h12 = dat2 * s;
        h21 = s;
        h22 = h11;
      } else {
        h11 = h(i - 1, i - 1);
        h21 = h(i, i - 1);
        h12 = h(i - 1, i);
        h22 = h(i, i);
      }
      double rt1r = 0.0, rt1i = 0.0, rt2r = 0.0, rt2i = 0.0;
      const double s = std::abs(h11) + std::abs(h12) + std::abs(h21) + std::abs(h22);
      if (s != 0.0) {
        const double inverse = 1.0 / s;
        h11 *= inverse;
        h21 *= inverse;
        h12 *= inverse;
        h22 *= inverse;
        const double tr = (h11 + h22) / 2.0;
        const double det = (h11 - tr) * (h22 - tr) - h12 * h21;
        const double rtdisc = std::sqrt(std::abs(det));
        if (det >= 0.0) {
          rt1r = tr * s;
          rt2r = rt1r;
          rt1i = rtdisc * s;
          rt2i = -rt1i;
        } else {
          // Two real shifts: both the one nearer h22.
          rt1r = tr + rtdisc;
          rt2r = tr - rtdisc;
          if (std::abs(rt1r - h22) <= std::abs(rt2r - h22)) {
            rt1r *= s;
            rt2r = rt1r;
          } else {
            rt2r *= s;
            rt1r = rt2r;
          }
        }
      }

      // Start where two consecutive subdiagonal entries are small. The test
      // does not depend on the scale of v, so v is normalised only where the
      // sweep starts.
      double v[3];
      const auto first_column = [&](int m) {
        const double inverse = 1.0 / (std::abs(h(m, m) - rt2r) + std::abs(rt2i) + std::abs(h(m + 1, m)));
        const double h21s = h(m + 1, m) * inverse;
        v[0] = h21s * h(m, m + 1) + (h(m, m) - rt1r) * ((h(m, m) - rt2r) * inverse) -
               rt1i * (rt2i * inverse);
        v[1] = h21s * (h(m, m) + h(m + 1, m + 1) - rt1r - rt2r);
        v[2] = h21s * h(m + 2, m + 1);
      };
      int m = i - 2;
      for (; m > l; --m) {
        first_column(m);
        const double h00 = std::abs(h(m, m - 1)) * (std::abs(v[1]) + std::abs(v[2]));
        const double h01 = std::abs(v[0]) * (std::abs(h(m - 1, m - 1)) + std::abs(h(m, m)) +
                                             std::abs(h(m + 1, m + 1)));
        if (h00 <= ulp * h01) break;
      }
      if (m == l) first_column(l);
      {
        const double inverse = 1.0 / (std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]));
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
      }

      // The double-shift sweep, chasing the bulge from m to i.
      for (int kk = m; kk < i && kk < n - 1; ++kk) {
        const int nr = std::min(3, i - kk + 1);
        if (kk > m) {
          v[0] = h(kk, kk - 1);
          v[1] = h(kk + 1, kk - 1);
          if (nr == 3) v[2] = h(kk + 2, kk - 1);
        }
        const double t1 = nr == 3 ? make_reflector(3, v[0], v + 1) : make_reflector(2, v[0], v + 1);
        if (kk > m) {
          h(kk, kk - 1) = v[0];
          h(kk + 1, kk - 1) = 0.0;
          if (kk < i - 1) h(kk + 2, kk - 1) = 0.0;
        } else if (m > l) {
          // Keeps the sign without reading reflector entries that may have underflowed.
          h(kk, kk - 1) *= 1.0 - t1;
        }
        // Only the active block is updated, as DLAHQR does for eigenvalues
        // alone: entries right of it and above it never feed back into it,
        // and those below the bulge are zero.
        const double v2 = v[1], t2 = t1 * v2;
        double* const c0 = &h(0, kk);
        const int last_row = std::min(kk + 3, i);
        if (nr == 3) {
          const double v3 = v[2], t3 = t1 * v3;
          for (int j = kk; j <= i; ++j) {
            double* const col = &h(kk, j);
            const double sum = col[0] + v2 * col[1] + v3 * col[2];
            col[0] -= sum * t1;
            col[1] -= sum * t2;
            col[2] -= sum * t3;
          }
          for (int r = l; r <= last_row; ++r) {
            const double sum = c0[r] + v2 * c0[r + n] + v3 * c0[r + 2 * n];
            c0[r] -= sum * t1;
            c0[r + n] -= sum * t2;
            c0[r + 2 * n] -= sum * t3;
          }
        } else {
          for (int j = kk; j <= i; ++j) {
            double* const col = &h(kk, j);
            const double sum = col[0] + v2 * col[1];
            col[0] -= sum * t1;
            col[1] -= sum * t2;
          }
          for (int r = l; r <= last_row; ++r) {
            const double sum = c0[r] + v2 * c0[r + n];
            c0[r] -= sum * t1;
            c0[r + n] -= sum * t2;
          }
        }
      }
    }
    if (!converged) return false;

    if (l == i) {
      wr[i] = h(i, i);
      wi[i] = 0.0;
    } else {
      const eigen_pair e = block_eigenvalues(h(i - 1, i - 1), h(i - 1, i), h(i, i - 1), h(i, i));
      wr[i - 1] = e.re1;
      wi[i - 1] = e.im1;
      wr[i] = e.re2;
      wi[i] = e.im2;
    }
    iterations_since_deflation = 0;
    i = l - 1;
  }
  return true;
}

[[gnu::always_inline]] inline bool eigenvalues(double* a, double* real, double* imaginary) {
  for (int i = 0; i < n * n; ++i)
    if (!std::isfinite(a[i])) return false;
  const matrix10 h{a};
  const active_block b = isolate_eigenvalues(h);
  balance(h, b);
  reduce_to_hessenberg(h, b);
  return hessenberg_eigenvalues(h, b, real, imaginary);
}

bool eigenvalues_portable(double* a, double* real, double* imaginary) {
  return eigenvalues(a, real, imaginary);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VISTREL_WIDE_EIGENVALUES 1
// Multiply-adds shorten the chain of dependent steps the QR sweep is made of.
__attribute__((target("avx2,fma"))) bool eigenvalues_wide(double* a, double* real,
                                                          double* imaginary) {
  return eigenvalues(a, real, imaginary);
}
#endif

}  // namespace

bool real_eigenvalues_10(double* a, double* real, double* imaginary) {
#ifdef VISTREL_WIDE_EIGENVALUES
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (wide) return eigenvalues_wide(a, real, imaginary);
#endif
  return eigenvalues_portable(a, real, imaginary);
}

}  // namespace solvix::math
