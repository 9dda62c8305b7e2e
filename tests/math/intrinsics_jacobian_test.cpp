/*
 * Compares the analytic derivatives of a pixel by a camera's own and shared intrinsics with
 * central differences. The reference function rebuilds the camera from both blocks on each call,
 * so moving one block entry moves the pixel through the unpacking that the id prescribes. A second
 * case checks that outputs not asked for are left alone.
 */
#include "solvix/math/camera_model.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/support/jacobian_check.h"

namespace solvix {
namespace {

// Pixel of the normalised point with the camera's intrinsics assembled from
// its own block and the shared block, as an adjuster does.
std::array<double, 2> pixel(std::uint32_t id, const std::vector<double>& own,
                            const std::vector<double>& shared_block, double xn, double yn) {
  // The shared record has to be filled before the camera, which takes its shared fields from it.
  // The two records start from different numbers, so a field taken from the wrong one changes the
  // pixel.
  camera_intrinsics shared{900, 500, 400, 1.05};
  unpack_intrinsics(shared_block.data(), id, shared);
  camera_intrinsics camera{1100, 640, 360, 0.95};
  unpack_intrinsics_or_fixed(shared, own.data(), id, camera);
  return {camera.focal * xn + camera.cx, camera.focal * camera.aspect * yn + camera.cy};
}

TEST(IntrinsicsJacobian, MatchesFiniteDifferences) {
  const double xn = 0.3, yn = -0.2, h = 1e-6;
  for (const std::uint32_t id : {1u, 3u, 5u, 7u, 9u, 34u, 35u, 36u, 37u, 38u, 39u}) {
    const std::size_t own_n = camera_model_unknown_count(id);
    const std::size_t shared_n = camera_model_parameter_count(id);
    std::vector<double> own(own_n), shared(shared_n);
    const double own_values[4] = {1200, 650, 370, 1.1}, shared_values[4] = {1150, 630, 350, 0.9};
    // Own and shared values in packing order: focal first, aspect last.
    for (std::size_t i = 0; i < own_n; ++i) own[i] = own_values[i];
    for (std::size_t i = 0; i < shared_n; ++i) shared[i] = shared_values[i];
    // The blocks of these ids skip a field, so the leading default values would land in the wrong
    // places: id 34 owns focal and aspect, id 3 shares cx and cy.
    if (id == 34) own = {1200, 1.1};
    if (id == 35) shared = {1150, 0.9};
    if (id == 38) shared = {0.9};
    if (id == 3) shared = {630, 350};

    camera_intrinsics shared_record{900, 500, 400, 1.05};
    unpack_intrinsics(shared.data(), id, shared_record);
    camera_intrinsics camera{1100, 640, 360, 0.95};
    unpack_intrinsics_or_fixed(shared_record, own.data(), id, camera);

    std::vector<double> own_rows(2 * 8, -7.0), shared_rows(2 * 8, -7.0);
    math::block_view own_view{own_rows.data(), 8}, shared_view{shared_rows.data(), 8};
    double scale[4];
    intrinsics_jacobian(camera, xn, yn, id, true, scale, true, own_view, true, shared_view);
    // The views end on their second row, even for a block with no columns: the first row holds the
    // x derivatives and the second, eight values on, the y derivatives.
    EXPECT_EQ(own_view.row, own_rows.data() + 8) << id;
    EXPECT_EQ(shared_view.row, shared_rows.data() + 8) << id;
    // The pixel's derivatives by xn and yn, row by row; x does not depend on yn, nor y on xn,
    // hence the zeros.
    EXPECT_EQ(scale[0], camera.focal);
    EXPECT_EQ(scale[1], 0.0);
    EXPECT_EQ(scale[2], 0.0);
    EXPECT_EQ(scale[3], camera.focal * camera.aspect);

    const auto check = [&](std::vector<double>& block, const std::vector<double>& rows,
                           bool is_own) {
      // The pixel is linear in a single entry while the others stay put, so the central difference
      // has no truncation error, just rounding.
      const vistrel::support::central_differences differences(2, [&](const double* x, double* r) {
        const std::vector<double> moved(x, x + block.size());
        const auto p = is_own ? pixel(id, moved, shared, xn, yn) : pixel(id, own, moved, xn, yn);
        r[0] = p[0];
        r[1] = p[1];
      });
      for (std::size_t j = 0; j < block.size(); ++j) {
        const std::vector<double> numeric = differences.column(block, j, h);
        EXPECT_NEAR(rows[j], numeric[0], 1e-6) << "id " << id << " col " << j;
        EXPECT_NEAR(rows[8 + j], numeric[1], 1e-6) << "id " << id << " col " << j;
      }
      // Nothing past the block's columns.
      EXPECT_EQ(rows[block.size()], -7.0) << id;
      EXPECT_EQ(rows[8 + block.size()], -7.0) << id;
    };
    check(own, own_rows, true);
    check(shared, shared_rows, false);
  }
}

TEST(IntrinsicsJacobian, WritesOnlyWhatIsAskedFor) {
  const camera_intrinsics camera{1000, 0, 0, 1};
  std::vector<double> rows(8, -7.0);
  // Both views lie in one vector, so a single comparison covers them. Id 38 has one own and one
  // shared column, so there would be something to write if the flags were true.
  math::block_view own{rows.data(), 4}, shared{rows.data() + 4, 2};
  double scale[4] = {-7, -7, -7, -7};
  intrinsics_jacobian(camera, 0.1, 0.2, 38, false, scale, false, own, false, shared);
  EXPECT_EQ(scale[0], -7.0);
  EXPECT_EQ(own.row, rows.data());
  EXPECT_EQ(rows, std::vector<double>(8, -7.0));
  // Id 39 has no own and no shared columns.
  intrinsics_jacobian(camera, 0.1, 0.2, 39, true, scale, true, own, true, shared);
  EXPECT_EQ(scale[0], 1000.0);
  EXPECT_EQ(rows, std::vector<double>(8, -7.0));
}

}  // namespace
}  // namespace solvix
