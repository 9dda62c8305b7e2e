/*
 * Turns a dense Jacobian into a trial step of damped least squares. qrfac factors the matrix with
 * column pivoting; lmpar then looks for a damping par whose step has a scaled length close to the
 * trust radius, calling qrsolv once for each par it tries. Between the two, the caller has to put
 * rdiag on the diagonal of the factored matrix, because qrfac leaves Householder entries there and
 * lmpar reads R's diagonal from it. Vectors in pivot order are mapped back to the original order
 * through ipvt.
 */
#include "solvix/optim/dense_lm_kernels.h"

#include <algorithm>
#include <cmath>

namespace solvix::optim {

namespace {

constexpr double epsmch = 2.220446049250313e-16;
constexpr double dwarf = 2.2250738585072014e-308;

double norm(const double* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// Norm of rows [first, m) of column j.
double column_norm(const double* a, std::size_t m, std::size_t n, std::size_t first,
                   std::size_t j) {
  double s = 0.0;
  for (std::size_t i = first; i < m; ++i) s += a[i * n + j] * a[i * n + j];
  return std::sqrt(s);
}

// Solves the damped system [R; D] z ~ [qtb; 0] with Givens rotations, s
// being the damping diagonal in unpermuted order.
void qrsolv(std::size_t n, double* r, const std::size_t* ipvt, const double* s,
            const double* qtb, double* x, double* sdiag, double* z) {
  // The rotations work on a copy of R mirrored into the lower triangle. The strict upper triangle
  // stays untouched and x keeps the diagonal, so lmpar can call again with another par on the same
  // R.
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = j + 1; i < n; ++i) r[i * n + j] = r[j * n + i];
    x[j] = r[j * n + j];
    z[j] = qtb[j];
  }

  for (std::size_t j = 0; j < n; ++j) {
    const double damping = s[ipvt[j]];
    if (damping != 0.0) {
      // Entries before j already hold finished diagonal values of the damped factor, so clearing
      // starts at j.
      std::fill(sdiag + j, sdiag + n, 0.0);
      sdiag[j] = damping;
      double q = 0.0;
      for (std::size_t k = j; k < n; ++k) {
        if (sdiag[k] == 0.0) continue;
        double& rkk = r[k * n + k];
        double cos, sin;
        // Dividing by the larger magnitude keeps the quotient within 1, so its square cannot
        // overflow. With rkk = 3 and sdiag[k] = 4, c = 0.75, sin = 0.8, cos = 0.6, and rkk becomes
        // 5.
        if (std::fabs(sdiag[k]) <= std::fabs(rkk)) {
          const double t = sdiag[k] / rkk;
          cos = 0.5 / std::sqrt(0.25 + 0.25 * t * t);
          sin = cos * t;
        } else {
          const double c = rkk / sdiag[k];
          sin = 0.5 / std::sqrt(0.25 + 0.25 * c * c);
          cos = sin * c;
        }
        rkk = cos * rkk + sin * sdiag[k];
        const double t = cos * z[k] + sin * q;
        q = -sin * z[k] + cos * q;
        z[k] = t;
        for (std::size_t i = k + 1; i < n; ++i) {
          const double u = cos * r[i * n + k] + sin * sdiag[i];
          sdiag[i] = -sin * r[i * n + k] + cos * sdiag[i];
          r[i * n + k] = u;
        }
      }
    }
    // The damped factor's diagonal moves to sdiag and R's own diagonal returns to its place; the
    // factor's off-diagonal part stays in the lower triangle, where lmpar reads it.
    sdiag[j] = r[j * n + j];
    r[j * n + j] = x[j];
  }

  // Unknowns from the first zero diagonal onward are set to 0, which keeps the back substitution
  // from dividing by zero.
  std::size_t nsing = n;
  for (std::size_t j = 0; j < n; ++j)
    if (sdiag[j] == 0.0) {
      nsing = j;
      break;
    }
  for (std::size_t j = nsing; j < n; ++j) z[j] = 0.0;
  for (std::size_t j = nsing; j-- > 0;) {
    double sum = 0.0;
    for (std::size_t i = j + 1; i < nsing; ++i) sum += r[i * n + j] * z[i];
    z[j] = (z[j] - sum) / sdiag[j];
  }
  for (std::size_t j = 0; j < n; ++j) x[ipvt[j]] = z[j];
}

}  // namespace

void qrfac(std::size_t m, std::size_t n, double* a, std::size_t* ipvt, double* rdiag,
           double* acnorm, double* w) {
  for (std::size_t j = 0; j < n; ++j) {
    acnorm[j] = column_norm(a, m, n, 0, j);
    rdiag[j] = acnorm[j];
    w[j] = acnorm[j];
    ipvt[j] = j;
  }

  const std::size_t steps = std::min(m, n);
  for (std::size_t j = 0; j < steps; ++j) {
    std::size_t kmax = j;
    for (std::size_t k = j; k < n; ++k)
      if (rdiag[k] > rdiag[kmax]) kmax = k;
    if (kmax != j) {
      for (std::size_t i = 0; i < m; ++i) std::swap(a[i * n + j], a[i * n + kmax]);
      // Slot j needs no saved copy of the pivot's norm: rdiag[j] is overwritten at the end of this
      // step and w[j] is not read again.
      rdiag[kmax] = rdiag[j];
      w[kmax] = w[j];
      std::swap(ipvt[j], ipvt[kmax]);
    }

    double ajnorm = column_norm(a, m, n, j, j);
    if (ajnorm != 0.0) {
      // Giving ajnorm the diagonal's sign makes the scaled diagonal non-negative, so adding 1
      // cannot cancel and the later division by it is never by zero. A column (3, 4) gives ajnorm
      // 5, vector (1.6, 0.8) and rdiag -5.
      if (a[j * n + j] < 0.0) ajnorm = -ajnorm;
      for (std::size_t i = j; i < m; ++i) a[i * n + j] /= ajnorm;
      a[j * n + j] += 1.0;
      for (std::size_t k = j + 1; k < n; ++k) {
        double s = 0.0;
        for (std::size_t i = j; i < m; ++i) s += a[i * n + j] * a[i * n + k];
        const double t = s / a[j * n + j];
        for (std::size_t i = j; i < m; ++i) a[i * n + k] -= t * a[i * n + j];
        if (rdiag[k] != 0.0) {
          const double u = a[j * n + k] / rdiag[k];
          rdiag[k] *= std::sqrt(std::max(0.0, 1.0 - u * u));
          const double ratio = rdiag[k] / w[k];
          // Each downdate loses digits by cancellation. Once the norm falls to about 6.7e-8 of
          // w[k], its last directly computed value, it is summed afresh from the rows below j.
          if (0.05 * ratio * ratio <= epsmch) {
            rdiag[k] = column_norm(a, m, n, j + 1, k);
            w[k] = rdiag[k];
          }
        }
      }
    }
    rdiag[j] = -ajnorm;
  }
}

void lmpar(std::size_t n, double* r, const std::size_t* ipvt, const double* diag,
           const double* qtb, double delta, double& par, double* x, double* sdiag, double* w1,
           double* w2) {
  // Gauss-Newton step; a singular R gives the least-squares step of its
  // leading non-singular part.
  std::size_t nsing = n;
  for (std::size_t j = 0; j < n; ++j)
    if (r[j * n + j] == 0.0) {
      nsing = j;
      break;
    }
  for (std::size_t j = 0; j < n; ++j) w1[j] = j < nsing ? qtb[j] : 0.0;
  for (std::size_t k = nsing; k-- > 0;) {
    w1[k] /= r[k * n + k];
    for (std::size_t i = 0; i < k; ++i) w1[i] -= r[i * n + k] * w1[k];
  }
  for (std::size_t j = 0; j < n; ++j) x[ipvt[j]] = w1[j];

  for (std::size_t j = 0; j < n; ++j) w2[j] = diag[j] * x[j];
  double dxnorm = norm(w2, n);
  double fp = dxnorm - delta;
  // An undamped step up to 10% beyond the radius is accepted: with delta = 10, a scaled length of
  // 11 still returns par = 0.
  if (fp <= 0.1 * delta) {
    par = 0.0;
    return;
  }

  double parl = 0.0;
  // The lower bound is the Newton step from par = 0 and divides by every diagonal entry of R, so a
  // singular R keeps the bound 0.
  if (nsing == n) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = ipvt[j];
      w1[j] = diag[l] * (w2[l] / dxnorm);
    }
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (std::size_t i = 0; i < j; ++i) sum += r[i * n + j] * w1[i];
      w1[j] = (w1[j] - sum) / r[j * n + j];
    }
    const double t = norm(w1, n);
    parl = ((fp / delta) / t) / t;
  }

  // Unlike the sparse engine, the upper bound divides by diag.
  for (std::size_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i <= j; ++i) sum += r[i * n + j] * qtb[i];
    w1[j] = sum / diag[ipvt[j]];
  }
  const double gnorm = norm(w1, n);
  double paru = gnorm / delta;
  if (paru == 0.0) paru = dwarf / std::min(delta, 0.1);

  par = std::max(par, parl);
  par = std::min(par, paru);
  if (par == 0.0) par = gnorm / dxnorm;

  for (int counter = 1;; ++counter) {
    if (par == 0.0) par = std::max(dwarf, 0.001 * paru);
    const double root = std::sqrt(par);
    for (std::size_t j = 0; j < n; ++j) w1[j] = root * diag[j];
    qrsolv(n, r, ipvt, w1, qtb, x, sdiag, w2);
    for (std::size_t j = 0; j < n; ++j) w2[j] = diag[j] * x[j];
    dxnorm = norm(w2, n);
    const double previous = fp;
    fp = dxnorm - delta;
    // Besides the 10% band and the limit of ten rounds, the search ends when the step was already
    // too short and has not grown while the lower bound is 0, as can happen with a singular R.
    if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) ||
        counter == 10)
      return;

    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = ipvt[j];
      w1[j] = diag[l] * (w2[l] / dxnorm);
    }
    // Forward substitution with the transposed damped factor, from sdiag and the lower triangle
    // qrsolv just filled, gives the derivative needed for the Newton correction parc.
    for (std::size_t j = 0; j < n; ++j) {
      w1[j] /= sdiag[j];
      for (std::size_t i = j + 1; i < n; ++i) w1[i] -= r[i * n + j] * w1[j];
    }
    const double t = norm(w1, n);
    const double parc = ((fp / delta) / t) / t;

    // A step that is too long shows par is too small and raises the lower bound; one that is too
    // short lowers the upper bound.
    if (fp > 0.0) parl = std::max(parl, par);
    if (fp < 0.0) paru = std::min(paru, par);
    par = std::max(parl, par + parc);
  }
}

}  // namespace solvix::optim
