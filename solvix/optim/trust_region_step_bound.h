// The Levenberg-Marquardt trust-region update shared by the dense and the
// sparse engines.
#pragma once

#include <algorithm>

namespace solvix::optim {

// Shrinks the step bound `delta` (and raises `par`) when the step reduced the
// cost by at most a quarter of what the linear model predicted; widens it when
// the model was good (ratio at least 0.75) or the step was Gauss-Newton.
inline void update_step_bound(double ratio, double actred, double dirder, double fnorm,
                              double fnorm1, double pnorm, double& delta, double& par) {
  if (ratio <= 0.25) {
    double temp = actred >= 0.0 ? 0.5 : dirder / (2.0 * dirder + actred);
    if (fnorm1 / 10.0 >= fnorm || temp < 0.1) temp = 0.1;
    delta = temp * std::min(delta, 10.0 * pnorm);
    par = par / temp;
  } else if (par == 0.0 || ratio >= 0.75) {
    delta = 2.0 * pnorm;
    par = 0.5 * par;
  }
}

}  // namespace solvix::optim
