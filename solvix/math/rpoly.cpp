/*
 * Finds the real and complex roots of a real polynomial with the three-stage Jenkins-Traub
 * iteration. find_roots takes out zero roots, then repeatedly bounds the smallest root, builds an
 * auxiliary polynomial K and lets fixed_shift look for convergence; that hands over to
 * quadratic_iteration or real_iteration, and the quotient left in qp_ becomes the next polynomial.
 * The helpers communicate through members: calculate_scalars divides K by x^2 + u_ x + v_ and sets
 * the values that next_k and new_estimate consume, so it must run again after K, u_ or v_ changes.
 * point_arrays has to come before find_roots.
 */
#include "solvix/math/polynomial_roots.h"

#include <cmath>

namespace solvix {
namespace {

constexpr double machine_epsilon = 2.220446049250313e-16;
constexpr double infin = 1.7976931348623157e308;
constexpr double smalno = 2.2250738585072014e-308;
constexpr double base = 2.0;
// Bounds of the two searches for the roots' lower bound: a tenth at a time
// takes x from the largest double to zero in about 630 steps, and Newton's
// iteration on a convex function converges in far fewer than 100.
constexpr int max_tenth_steps = 700;
constexpr int max_newton_steps = 100;

// Divides p (nn coefficients) by x^2 + u x + v: quotient in q, remainder
// a (x + u) + b.
void quadratic_synthetic_division(int nn, double u, double v, const double* p, double* q,
                                  double& a, double& b) {
  // With the final values the remainder is b (x + u) + a, and the last two entries of q repeat b
  // and a. Dividing x^2 + 3x + 5 by x^2 + x + 1 gives q = 1, 2, 2 and the remainder 2 (x + 1) + 2
  // = 2x + 4.
  b = p[0];
  q[0] = b;
  a = p[1] - b * u;
  q[1] = a;
  for (int i = 2; i < nn; ++i) {
    const double c = p[i] - a * u - b * v;
    q[i] = c;
    b = a;
    a = c;
  }
}

// Roots of a x^2 + b1 x + c without overflow in the discriminant; the smaller
// root goes to (sr, si), the larger to (lr, li).
void quadratic(double a, double b1, double c, double& sr, double& si, double& lr, double& li) {
  if (a == 0.0) {
    sr = b1 != 0.0 ? -c / b1 : 0.0;
    lr = 0.0;
    si = li = 0.0;
    return;
  }
  if (c == 0.0) {
    sr = 0.0;
    lr = -b1 / a;
    si = li = 0.0;
    return;
  }
  // b is half the middle coefficient, so the discriminant is b^2 - a c. The larger of |b| and |c|
  // is factored out before the root is taken, which keeps b^2 from overflowing.
  const double b = b1 / 2.0;
  double e, d;
  if (std::fabs(b) < std::fabs(c)) {
    e = c < 0.0 ? -a : a;
    e = b * (b / std::fabs(c)) - e;
    d = std::sqrt(std::fabs(e)) * std::sqrt(std::fabs(c));
  } else {
    e = 1.0 - (a / b) * (c / b);
    d = std::sqrt(std::fabs(e)) * std::fabs(b);
  }
  if (e < 0.0) {
    sr = lr = -b / a;
    si = std::fabs(d / a);
    li = -si;
    return;
  }
  // The sign of d is chosen so that -b and d add up instead of cancelling, and the smaller root
  // comes from the product c / a. For x^2 - 3x + 2: b = -1.5, d = 0.5, lr = 2, sr = 1.
  if (b >= 0.0) d = -d;
  lr = (-b + d) / a;
  sr = lr != 0.0 ? (c / lr) / a : 0.0;
  si = li = 0.0;
}

}  // namespace

// work must hold 7 (degree + 1) doubles and outlive the calls that use it.
void rpoly::point_arrays(double* work, int degree) {
  const int size = degree + 1;
  double** arrays[7] = {&p_, &qp_, &k_, &qk_, &svk_, &pt_, &tmp_};
  for (int i = 0; i < 7; ++i) *arrays[i] = work + i * size;
}

// op runs from the highest power down, and degree is both input and output: on failure it drops to
// the number of roots already stored at the front of zeror and zeroi.
void rpoly::find_roots(const double* op, int& degree, double* zeror, double* zeroi) {
  eta_ = are_ = mre_ = machine_epsilon;
  const double lo = smalno / eta_;
  // Shift direction, turned by 94 degrees for every new shift.
  double xx = 0.70710678, yy = -xx;
  const double cosr = -0.069756474, sinr = 0.99756405;

  fail = 0;
  n_ = degree;
  nn_ = n_ + 1;
  if (op[0] == 0.0) {
    fail = 1;
    degree = 0;
    return;
  }
  // A coefficient that is not finite has no roots to find; left in, it keeps
  // every convergence test false.
  for (int i = 0; i < nn_; ++i) {
    if (!std::isfinite(op[i])) {
      fail = 1;
      degree = 0;
      return;
    }
  }
  // A zero constant term means a root at 0. Stripping it here also protects the logarithm and the
  // divisions by p_[n_] further on.
  while (n_ > 0 && op[nn_ - 1] == 0.0) {
    const int j = degree - n_;
    zeror[j] = 0.0;
    zeroi[j] = 0.0;
    --nn_;
    --n_;
  }
  for (int i = 0; i < nn_; ++i) p_[i] = op[i];

  for (;;) {
    if (n_ < 1) return;
    if (n_ == 1) {
      zeror[degree - 1] = -p_[1] / p_[0];
      zeroi[degree - 1] = 0.0;
      return;
    }
    if (n_ == 2) {
      quadratic(p_[0], p_[1], p_[2], zeror[degree - 2], zeroi[degree - 2], zeror[degree - 1],
                zeroi[degree - 1]);
      return;
    }

    // Scale the coefficients towards magnitude 1 when that keeps them in range.
    double max = 0.0, min = infin;
    for (int i = 0; i < nn_; ++i) {
      const double x = std::fabs(p_[i]);
      if (x > max) max = x;
      if (x != 0.0 && x < min) min = x;
    }
    double sc = lo / min;
    bool scale = false;
    if (sc <= 1.0) {
      if (max >= 10.0) {
        if (sc == 0.0) sc = smalno;
        scale = true;
      }
    } else {
      scale = infin / sc >= max;
    }
    if (scale) {
      // Rounded to a power of two, the factor changes exponents but not digits, and a common
      // factor leaves the roots where they are.
      const int l = static_cast<int>(std::log(sc) / std::log(base) + 0.5);
      const double factor = std::pow(base, l);
      if (factor != 1.0)
        for (int i = 0; i < nn_; ++i) p_[i] *= factor;
    }

    // Lower bound of the moduli of the roots.
    for (int i = 0; i < nn_; ++i) pt_[i] = std::fabs(p_[i]);
    // With the constant negated, the polynomial of absolute values has a single positive root, and
    // no root of p lies closer to zero than that. For x^3 - 6x^2 + 11x - 6, with roots 1, 2 and 3,
    // the search starts at 6 / 11 = 0.545 and ends near 0.435.
    pt_[n_] = -pt_[n_];
    double x = std::exp((std::log(-pt_[n_]) - std::log(pt_[0])) / n_);
    if (pt_[n_ - 1] != 0.0) {
      const double xm = -pt_[n_] / pt_[n_ - 1];
      if (xm < x) x = xm;
    }
    for (int step = 0; step < max_tenth_steps; ++step) {
      const double xm = x * 0.1;
      double ff = pt_[0];
      for (int i = 1; i < nn_; ++i) ff = ff * xm + pt_[i];
      if (ff <= 0.0) break;
      x = xm;
    }
    double dx = x;
    for (int step = 0; step < max_newton_steps && std::fabs(dx / x) > 0.005; ++step) {
      double ff = pt_[0], df = ff;
      for (int i = 1; i < n_; ++i) {
        ff = ff * x + pt_[i];
        df = df * x + ff;
      }
      ff = ff * x + pt_[n_];
      dx = ff / df;
      x -= dx;
    }
    const double bnd = x;

    // Stage 1: K = derivative / n, then five unshifted steps.
    const int nm1 = n_ - 1;
    for (int i = 1; i < n_; ++i) k_[i] = (n_ - i) * p_[i] / n_;
    k_[0] = p_[0];
    const double aa = p_[n_], bb = p_[n_ - 1];
    bool zerok = k_[n_ - 1] == 0.0;
    for (int jj = 0; jj < 5; ++jj) {
      const double cc = k_[n_ - 1];
      if (!zerok) {
        // t makes the constant term of p + t K vanish, so the sum can be divided by x by moving
        // its coefficients down one place.
        const double t = -aa / cc;
        for (int i = 0; i < nm1; ++i) {
          const int j = n_ - 1 - i;
          k_[j] = t * k_[j - 1] + p_[j];
        }
        k_[0] = p_[0];
        zerok = std::fabs(k_[n_ - 1]) <= std::fabs(bb) * eta_ * 10.0;
      } else {
        for (int i = 0; i < nm1; ++i) {
          const int j = n_ - 1 - i;
          k_[j] = k_[j - 1];
        }
        k_[0] = 0.0;
        zerok = k_[n_ - 1] == 0.0;
      }
    }

    // Stage 2 with up to 20 shifts, each entering stage 3 on convergence.
    for (int i = 0; i < n_; ++i) tmp_[i] = k_[i];
    bool found = false;
    for (int cnt = 1; cnt <= 20 && !found; ++cnt) {
      const double xxx = cosr * xx - sinr * yy;
      yy = sinr * xx + cosr * yy;
      xx = xxx;
      sr_ = bnd * xx;
      si_ = bnd * yy;
      u_ = -2.0 * sr_;
      v_ = bnd;
      int nz = 0;
      // Later shifts get more steps: 20 for the first, 400 for the twentieth.
      fixed_shift(20 * cnt, nz);
      if (nz != 0) {
        const int j = degree - n_;
        zeror[j] = szr_;
        zeroi[j] = szi_;
        nn_ -= nz;
        n_ = nn_ - 1;
        for (int i = 0; i < nn_; ++i) p_[i] = qp_[i];
        if (nz != 1) {
          zeror[j + 1] = lzr_;
          zeroi[j + 1] = lzi_;
        }
        found = true;
      } else {
        // fixed_shift has overwritten K, and the next shift must start from the stage 1 result.
        for (int i = 0; i < n_; ++i) k_[i] = tmp_[i];
      }
    }
    if (!found) {
      fail = 1;
      degree -= n_;
      return;
    }
  }
}

void rpoly::fixed_shift(int steps, int& nz) {
  nz = 0;
  double betav = 0.25, betas = 0.25;
  double oss = sr_, ovv = v_, otv = 0.0, ots = 0.0;
  double ui = 0.0, vi = 0.0, s = 0.0, svu = 0.0, svv = 0.0;
  quadratic_synthetic_division(nn_, u_, v_, p_, qp_, a_, b_);
  int type = calculate_scalars();
  for (int j = 1; j <= steps; ++j) {
    next_k(type);
    type = calculate_scalars();
    new_estimate(type, ui, vi);
    const double vv = vi;
    const double ss = k_[n_ - 1] != 0.0 ? -p_[n_] / k_[n_ - 1] : 0.0;
    double tv = 1.0, ts = 1.0;
    if (j != 1 && type != 3) {
      if (vv != 0.0) tv = std::fabs((vv - ovv) / vv);
      if (ss != 0.0) ts = std::fabs((ss - oss) / ss);
      // A sequence passes when its relative change shrinks and the product of the last two changes
      // is below the tolerance: 0.5 then 0.4 gives 0.2, under 0.25. After a failed attempt the
      // tolerance drops to 0.0625 and 0.2 no longer passes.
      const double tvv = tv < otv ? tv * otv : 1.0;
      const double tss = ts < ots ? ts * ots : 1.0;
      const bool vpass = tvv < betav;
      const bool spass = tss < betas;
      if (spass || vpass) {
        // The iterations below overwrite u_, v_ and K, so stage 2 keeps a copy to resume from.
        svu = u_;
        svv = v_;
        for (int i = 0; i < n_; ++i) svk_[i] = k_[i];
        s = ss;
        bool vtry = false, stry = false;
        // Iterate on whichever sequence converges faster, falling back on
        // the other; 0 quadratic, 1 real, 2 restore and resume stage 2.
        int next = ((spass && !vpass) || tss < tvv) ? 1 : 0;
        for (;;) {
          if (next == 0) {
            quadratic_iteration(ui, vi, nz);
            if (nz > 0) return;
            vtry = true;
            betav *= 0.25;
            if (stry || !spass) {
              next = 2;
            } else {
              for (int i = 0; i < n_; ++i) k_[i] = svk_[i];
              next = 1;
            }
          } else if (next == 1) {
            int iflag = 0;
            real_iteration(s, nz, iflag);
            if (nz > 0) return;
            stry = true;
            betas *= 0.25;
            if (iflag != 0) {
              // Starts the quadratic from a double root at s: s = 3 gives x^2 - 6x + 9.
              ui = -(s + s);
              vi = s * s;
              next = 0;
            } else {
              next = 2;
            }
          } else {
            u_ = svu;
            v_ = svv;
            for (int i = 0; i < n_; ++i) k_[i] = svk_[i];
            if (vpass && !vtry) {
              next = 0;
              continue;
            }
            // qp_, a_ and b_ still belong to the failed iteration and must match the restored u_
            // and v_ again.
            quadratic_synthetic_division(nn_, u_, v_, p_, qp_, a_, b_);
            type = calculate_scalars();
            break;
          }
        }
      }
    }
    ovv = vv;
    oss = ss;
    otv = tv;
    ots = ts;
  }
}

void rpoly::quadratic_iteration(double uu, double vv, int& nz) {
  nz = 0;
  bool tried = false;
  u_ = uu;
  v_ = vv;
  int j = 0;
  double omp = 0.0, relstp = 0.0;
  for (;;) {
    quadratic(1.0, u_, v_, szr_, szi_, lzr_, lzi_);
    // Real roots far from a multiple or opposite pair: not a quadratic factor.
    if (std::fabs(std::fabs(szr_) - std::fabs(lzr_)) > 0.01 * std::fabs(lzr_)) return;
    quadratic_synthetic_division(nn_, u_, v_, p_, qp_, a_, b_);
    // Bounds the modulus of p at the root szr_ + i szi_ from the division's remainder, without
    // evaluating p again.
    const double mp = std::fabs(a_ - szr_ * b_) + std::fabs(szi_ * b_);
    // Rigorous bound on the rounding error of evaluating p.
    const double zm = std::sqrt(std::fabs(v_));
    double ee = 2.0 * std::fabs(qp_[0]);
    const double t = -szr_ * b_;
    for (int i = 1; i < n_; ++i) ee = ee * zm + std::fabs(qp_[i]);
    ee = ee * zm + std::fabs(a_ + t);
    ee *= 5.0 * mre_ + 4.0 * are_;
    ee = ee - (5.0 * mre_ + 2.0 * are_) * (std::fabs(a_ + t) + std::fabs(b_) * zm) +
         2.0 * are_ * std::fabs(t);
    // Further steps cannot improve a value already down at rounding level, so the pair is
    // accepted.
    if (mp <= 20.0 * ee) {
      nz = 2;
      return;
    }
    ++j;
    if (j > 20) return;
    if (j >= 2 && !(relstp > 0.01 || mp < omp || tried)) {
      // A cluster stalls the convergence: five fixed-shift steps close to it.
      if (relstp < eta_) relstp = eta_;
      relstp = std::sqrt(relstp);
      u_ = u_ - u_ * relstp;
      v_ = v_ + v_ * relstp;
      quadratic_synthetic_division(nn_, u_, v_, p_, qp_, a_, b_);
      for (int i = 0; i < 5; ++i) next_k(calculate_scalars());
      tried = true;
      j = 0;
    }
    omp = mp;
    next_k(calculate_scalars());
    double ui = 0.0, vi = 0.0;
    new_estimate(calculate_scalars(), ui, vi);
    // new_estimate reports failure as 0, 0; a zero vi would also break the division below.
    if (vi == 0.0) return;
    relstp = std::fabs((vi - v_) / vi);
    u_ = ui;
    v_ = vi;
  }
}

void rpoly::real_iteration(double& sss, int& nz, int& iflag) {
  nz = 0;
  double s = sss;
  iflag = 0;
  int j = 0;
  double omp = 0.0, t = 0.0;
  for (;;) {
    double pv = p_[0];
    qp_[0] = pv;
    // Horner's rule: the last entry is p(s), and the ones before it are the quotient by x - s that
    // find_roots takes over.
    for (int i = 1; i < nn_; ++i) {
      pv = pv * s + p_[i];
      qp_[i] = pv;
    }
    const double mp = std::fabs(pv);
    const double ms = std::fabs(s);
    double ee = (mre_ / (are_ + mre_)) * std::fabs(qp_[0]);
    for (int i = 1; i < nn_; ++i) ee = ee * ms + std::fabs(qp_[i]);
    if (mp <= 20.0 * ((are_ + mre_) * ee - mre_ * mp)) {
      nz = 1;
      szr_ = s;
      szi_ = 0.0;
      return;
    }
    ++j;
    if (j > 10) return;
    if (j >= 2 && !(std::fabs(t) > 0.001 * std::fabs(s - t) || mp < omp)) {
      // A cluster of zeros near the real axis: let the quadratic iteration try.
      iflag = 1;
      sss = s;
      return;
    }
    omp = mp;
    double kv = k_[0];
    qk_[0] = kv;
    for (int i = 1; i < n_; ++i) {
      kv = kv * s + k_[i];
      qk_[i] = kv;
    }
    if (std::fabs(kv) <= std::fabs(k_[n_ - 1]) * 10.0 * eta_) {
      k_[0] = 0.0;
      for (int i = 1; i < n_; ++i) k_[i] = qk_[i - 1];
    } else {
      t = -pv / kv;
      k_[0] = qp_[0];
      for (int i = 1; i < n_; ++i) k_[i] = t * qk_[i - 1] + qp_[i];
    }
    kv = k_[0];
    for (int i = 1; i < n_; ++i) kv = kv * s + k_[i];
    t = 0.0;
    if (std::fabs(kv) > std::fabs(k_[n_ - 1]) * 10.0 * eta_) t = -pv / kv;
    s += t;
  }
}

// Expects a_ and b_ from the division of p by the current quadratic. The return value selects the
// formulas: 1 when c_ was the larger remainder term and served as divisor, 2 when d_ did, which
// keeps the quotient f_ at most 1 in magnitude.
int rpoly::calculate_scalars() {
  quadratic_synthetic_division(n_, u_, v_, k_, qk_, c_, d_);
  if (std::fabs(c_) <= std::fabs(k_[n_ - 1]) * 100.0 * eta_ &&
      std::fabs(d_) <= std::fabs(k_[n_ - 2]) * 100.0 * eta_)
    return 3;  // the quadratic is almost a factor of K
  if (std::fabs(d_) < std::fabs(c_)) {
    e_ = a_ / c_;
    f_ = d_ / c_;
    g_ = u_ * e_;
    h_ = v_ * b_;
    a3_ = a_ * e_ + (h_ / c_ + g_) * b_;
    a1_ = b_ - a_ * (d_ / c_);
    a7_ = a_ + g_ * d_ + h_ * f_;
    return 1;
  }
  e_ = a_ / d_;
  f_ = c_ / d_;
  g_ = u_ * b_;
  h_ = v_ * b_;
  a3_ = (a_ + g_) * e_ + h_ * (b_ / d_);
  a1_ = b_ * f_ - a_;
  a7_ = (f_ + u_) * a_ + h_;
  return 2;
}

void rpoly::next_k(int type) {
  if (type == 3) {
    k_[0] = 0.0;
    k_[1] = 0.0;
    for (int i = 2; i < n_; ++i) k_[i] = qk_[i - 2];
    return;
  }
  const double temp = type == 1 ? b_ : a_;
  // Multiplied through by a1_, the usual recurrence needs no division, and its qp_[i] term is then
  // small enough to drop.
  if (std::fabs(a1_) <= std::fabs(temp) * eta_ * 10.0) {
    k_[0] = 0.0;
    k_[1] = -a7_ * qp_[0];
    for (int i = 2; i < n_; ++i) k_[i] = a3_ * qk_[i - 2] - a7_ * qp_[i - 1];
    return;
  }
  // Scaled in place: a3_ and a7_ no longer hold what calculate_scalars set, so it has to run again
  // before new_estimate.
  a7_ /= a1_;
  a3_ /= a1_;
  k_[0] = qp_[0];
  k_[1] = qp_[1] - a7_ * qp_[0];
  for (int i = 2; i < n_; ++i) k_[i] = a3_ * qk_[i - 2] - a7_ * qp_[i - 1] + qp_[i];
}

void rpoly::new_estimate(int type, double& uu, double& vv) {
  if (type == 3) {
    uu = vv = 0.0;
    return;
  }
  double a4, a5;
  if (type == 2) {
    a4 = (a_ + g_) * f_ + h_;
    a5 = (f_ + u_) * c_ + v_ * d_;
  } else {
    a4 = a_ + u_ * b_ + h_ * f_;
    a5 = c_ + (u_ + v_ * f_) * d_;
  }
  const double b1 = -k_[n_ - 1] / p_[n_];
  const double b2 = -(k_[n_ - 2] + b1 * p_[n_ - 1]) / p_[n_];
  const double c1 = v_ * b2 * a1_;
  const double c2 = b1 * a7_;
  const double c3 = b1 * b1 * a3_;
  const double c4 = c1 - c2 - c3;
  const double temp = a5 + b1 * a4 - c4;
  // No usable estimate: quadratic_iteration stops on the zero vv, and fixed_shift counts it as no
  // progress.
  if (temp == 0.0) {
    uu = vv = 0.0;
    return;
  }
  uu = u_ - (u_ * (c3 + c2) + v_ * (b1 * a1_ + b2 * a7_)) / temp;
  vv = v_ * (1.0 + c4 / temp);
}

}  // namespace solvix
