/*
 * Subtracts the product of y and the panelled z from the upper part of out, through one of two
 * kernels with the same arguments. subtract_product_upper picks the kernel from the processor's
 * features and falls back to the portable one. Both walk blocks of rows, then the panels from the
 * block's own diagonal panel rightwards, summing over t in local accumulators before touching out.
 * They keep no state between calls apart from the remembered processor test.
 */
#include "solvix/optim/schur_product.h"

#include <algorithm>
#include <cstring>

namespace solvix::optim {

namespace {

// Short vectors of doubles: explicit vectors keep the compiler from
// vectorising the kernels below along their inner sum, which costs shuffles.
typedef double double2 __attribute__((vector_size(16)));
typedef double double4 __attribute__((vector_size(32)));

}  // namespace

// Two rows of out by a panel at a time, their sums in registers: every entry
// of out is read and written once per call, whatever the width.
void subtract_product_upper_portable(const double* y, const double* z, std::size_t rows,
                                     std::size_t width, double* out, std::size_t stride) {
  constexpr std::size_t panel_width = product_panel_width;
  static_assert(panel_width == 8, "four pairs a panel");
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  for (std::size_t i = 0; i < rows; i += 2) {
    const bool pair = i + 1 < rows;
    const double* y0 = y + i * width;
    // With an odd row count the last row has no partner, so y1 repeats y0 to keep reads inside y,
    // and its sums are never written.
    const double* y1 = pair ? y0 + width : y0;
    // The panel width is a multiple of the row step, so both rows share a starting panel: rows 10
    // and 11 start at panel 1, column 8.
    for (std::size_t panel = i / panel_width; panel < panels; ++panel) {
      const double* zp = z + panel * panel_width * width;
      double2 a0[4] = {}, a1[4] = {};
      for (std::size_t t = 0; t < width; ++t) {
        const double2 u0 = {y0[t], y0[t]}, u1 = {y1[t], y1[t]};
        for (std::size_t c = 0; c < 4; ++c) {
          double2 zc;
          // Copying through memcpy lets z have no more than the alignment of a double.
          std::memcpy(&zc, zp + t * panel_width + 2 * c, sizeof zc);
          a0[c] += u0 * zc;
          a1[c] += u1 * zc;
        }
      }
      const std::size_t j0 = panel * panel_width;
      // The last panel may be partial: with 10 rows, panel 1 starts at column 8 and n is 2, so its
      // padding columns never reach out.
      const std::size_t n = std::min(panel_width, rows - j0);
      double* out0 = out + i * stride + j0;
      for (std::size_t c = 0; c < n; ++c) out0[c] -= a0[c / 2][c % 2];
      if (pair) {
        double* out1 = out0 + stride;
        for (std::size_t c = 0; c < n; ++c) out1[c] -= a1[c / 2][c % 2];
      }
    }
  }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define VISTREL_WIDE_PRODUCT 1
// With 256-bit multiply-adds: four rows at a time, enough independent sums
// to hide the latency of the multiply-adds.
__attribute__((target("avx2,fma"))) void subtract_product_upper_wide(
    const double* y, const double* z, std::size_t rows, std::size_t width, double* out,
    std::size_t stride) {
  constexpr std::size_t panel_width = product_panel_width;
  constexpr std::size_t block_rows = 4;
  const std::size_t panels = (rows + panel_width - 1) / panel_width;
  for (std::size_t i = 0; i < rows; i += block_rows) {
    const std::size_t live = std::min(block_rows, rows - i);
    const double* yr[block_rows];
    // Missing rows of a short last block repeat the last live one: for 6 rows, the block at 4
    // reads rows 4, 5, 5, 5, and only the first two are stored.
    for (std::size_t r = 0; r < block_rows; ++r) yr[r] = y + (i + std::min(r, live - 1)) * width;
    for (std::size_t panel = i / panel_width; panel < panels; ++panel) {
      const double* zp = z + panel * panel_width * width;
      double4 sums[block_rows][2] = {};
      for (std::size_t t = 0; t < width; ++t) {
        double4 z0, z1;
        std::memcpy(&z0, zp + t * panel_width, sizeof z0);
        std::memcpy(&z1, zp + t * panel_width + 4, sizeof z1);
        for (std::size_t r = 0; r < block_rows; ++r) {
          const double u = yr[r][t];
          sums[r][0] += u * z0;
          sums[r][1] += u * z1;
        }
      }
      const std::size_t j0 = panel * panel_width;
      const std::size_t n = std::min(panel_width, rows - j0);
      for (std::size_t r = 0; r < live; ++r) {
        double* o = out + (i + r) * stride + j0;
        for (std::size_t c = 0; c < n; ++c) o[c] -= sums[r][c / 4][c % 4];
      }
    }
  }
}
#endif

}  // namespace

void subtract_product_upper(const double* y, const double* z, std::size_t rows,
                            std::size_t width, double* out, std::size_t stride) {
#ifdef VISTREL_WIDE_PRODUCT
  // Tested once, on the first call; both features are needed because the wide kernel is compiled
  // for both.
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (wide) {
    subtract_product_upper_wide(y, z, rows, width, out, stride);
    return;
  }
#endif
  subtract_product_upper_portable(y, z, rows, width, out, stride);
}

}  // namespace solvix::optim
