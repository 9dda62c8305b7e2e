#include "solvix/reconstruction/twoview_planar.h"

#include "solvix/math/log.h"

namespace solvix {

int twoview_computation_planar(double*, std::uint64_t, const std::pair<double, double>*,
                               const std::pair<double, double>*, double, double, double, double,
                               double, double, double, double, double, double, std::uint64_t,
                               std::uint64_t, std::uint32_t, std::mt19937&,
                               const boost::function<void()>&) {
  log_printf("twoview_computation_planar(): not available\n");
  return -1;
}

}  // namespace solvix
