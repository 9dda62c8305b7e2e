/*
 * Gives the planar solve a body that reads none of its arguments, so a call only logs and fails.
 */
#include "solvix/reconstruction/placeholder_solves.h"

#include "solvix/math/log.h"

namespace solvix {

namespace {

// Returns the failure code itself, so that a solve can log and fail in one statement.
int not_available(const char* name) {
  log_printf("%s(): not available\n", name);
  return -1;
}

}  // namespace

int planar_reconstruction(nview_reconstruction&, std::uint64_t, std::uint64_t,
                          const track_segment*, const track_segment*, const observation_cell*,
                          std::uint64_t, std::int64_t, std::int64_t, double, double, double,
                          double, std::uint32_t, reconstruction_parameters&, std::mt19937&,
                          const boost::function<void()>&) {
  return not_available("planar_reconstruction");
}

}  // namespace solvix
