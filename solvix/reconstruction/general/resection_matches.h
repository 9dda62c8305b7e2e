// Matches of a camera resection: n reconstructed points (rows of X, Y, Z)
// and their pixels in one frame (rows of u, v), row i observing point i. The
// estimators read them in place; a RANSAC sample is copied into rows.
#pragma once

#include <cstdint>

namespace solvix {

struct resection_matches {
  const double* points = nullptr;        // n x 3, row-major
  const double* observations = nullptr;  // n x 2, row-major, pixels

  double X(std::uint64_t i) const { return points[3 * i]; }
  double Y(std::uint64_t i) const { return points[3 * i + 1]; }
  double Z(std::uint64_t i) const { return points[3 * i + 2]; }
  double u(std::uint64_t i) const { return observations[2 * i]; }
  double v(std::uint64_t i) const { return observations[2 * i + 1]; }
};

// Whether match i takes part: its flag is non-zero, or there are no flags.
inline bool is_selected(const std::uint32_t* flags, std::uint64_t i) {
  return flags == nullptr || flags[i] != 0;
}

inline std::uint64_t selected_count(std::uint64_t n, const std::uint32_t* flags) {
  std::uint64_t m = 0;
  for (std::uint64_t i = 0; i < n; ++i) m += is_selected(flags, i);
  return m;
}

// One sample row.
struct resection_row {
  double X, Y, Z, u, v;
};

struct resection_row_builder {
  resection_row operator()(const resection_matches& m, std::uint64_t i) const {
    return {m.X(i), m.Y(i), m.Z(i), m.u(i), m.v(i)};
  }
};

}  // namespace solvix
