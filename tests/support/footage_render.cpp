/*
 * Renders one frame as an eight-bit grey image: background first, then the patches from far to
 * near, then noise over everything. Each patch is drawn by mapping image pixels back into its
 * texture and blending by coverage. No state is kept between calls, and the noise depends only on
 * seed, amplitude, frame and pixel position, so frames can be rendered in any order or on several
 * threads with the same result.
 */
#include "tests/support/footage_render.h"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>

#include "tests/support/footage_geometry.h"

namespace vistrel::support {
namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Samples the patch texture at texel coordinates (texel centres at integers)
// with bilinear weights; texels outside the patch are transparent. Returns
// the coverage and adds the premultiplied grey level to `grey`.
double sample(const Patch& patch, double fs, double ft, double& grey) {
  const int n = patch.texels();
  // floor, unlike a cast, rounds down below zero as well. At fs = -0.25 it gives -1 and wa = 0.75,
  // so texel 0 weighs 0.75 across and the missing texel -1 leaves the rest transparent.
  const double a0 = std::floor(fs), b0 = std::floor(ft);
  const double wa = fs - a0, wb = ft - b0;
  double coverage = 0.0;
  for (int j = 0; j < 2; ++j) {
    const int b = static_cast<int>(b0) + j;
    if (b < 0 || b >= n) continue;
    for (int i = 0; i < 2; ++i) {
      const int a = static_cast<int>(a0) + i;
      if (a < 0 || a >= n) continue;
      const double w = (i ? wa : 1.0 - wa) * (j ? wb : 1.0 - wb);
      grey += w * patch.greys[static_cast<std::size_t>(b * n + a)];
      coverage += w;
    }
  }
  return coverage;
}

void draw_patch(const Patch& patch, const PatchView& view, cv::Mat& image) {
  const Eigen::Matrix3d to_texture = view.texture_to_pixel.inverse();
  const int n = patch.texels();
  const int texels_per_cell = patch.texels_per_cell;
  // The blended rim reaches half a texel past the outline, hence the extra pixel on each side; the
  // limits are then cut to the image.
  const int x_first = std::max(0, static_cast<int>(std::floor(view.box.x0)) - 1);
  const int x_last = std::min(image.cols - 1, static_cast<int>(std::ceil(view.box.x1)) + 1);
  const int y_first = std::max(0, static_cast<int>(std::floor(view.box.y0)) - 1);
  const int y_last = std::min(image.rows - 1, static_cast<int>(std::ceil(view.box.y1)) + 1);
  for (int y = y_first; y <= y_last; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    // The homogeneous position is linear in x, so each step adds the first column and only the
    // division is done per pixel. Starting afresh on each row keeps rounding from building up down
    // the image.
    Eigen::Vector3d q = to_texture * Eigen::Vector3d(x_first, y, 1.0);
    for (int x = x_first; x <= x_last; ++x, q += to_texture.col(0)) {
      // Pixel centres sit at integer coordinates, texel centres at half cells.
      const double fs = q.x() / q.z() * texels_per_cell - 0.5;
      const double ft = q.y() / q.z() * texels_per_cell - 0.5;
      // Keeps the pixels that touch at least one texel. The negated form also skips a NaN, which
      // must not reach the integer casts in sample().
      if (!(fs > -1.0 && ft > -1.0 && fs < n && ft < n)) continue;
      double grey = 0.0;
      const double coverage = sample(patch, fs, ft, grey);
      // `grey` is already weighted by coverage, so only what lies beneath is scaled: coverage 0.75
      // of grey 200 over 128 gives 150 + 32 = 182.
      row[x] = static_cast<std::uint8_t>(std::lround(std::clamp(grey + (1.0 - coverage) * row[x], 0.0, 255.0)));
    }
  }
}

void add_noise(cv::Mat& image, std::uint64_t seed, int frame, int amplitude) {
  if (amplitude == 0) return;
  // The + 1 keeps frame 0 from turning the product into zero, which would leave the bare seed as
  // its key.
  const std::uint64_t frame_key = splitmix(seed ^ (0x632be59bd9b4e019ull * (static_cast<std::uint64_t>(frame) + 1)));
  const int span = amplitude + 1;
  for (int y = 0; y < image.rows; ++y) {
    auto* row = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < image.cols; ++x) {
      const std::uint64_t bits = splitmix(frame_key + static_cast<std::uint64_t>(y) * image.cols + x);
      // The sum of two draws from 0..amplitude, shifted to centre on zero. For amplitude 3, offset
      // 0 comes up in 4 of 16 cases and -3 or 3 in 1 of 16 each.
      const int offset = static_cast<int>(bits & 0xffff) % span + static_cast<int>((bits >> 16) & 0xffff) % span - amplitude;
      row[x] = static_cast<std::uint8_t>(std::clamp(row[x] + offset, 0, 255));
    }
  }
}

}  // namespace

cv::Mat render_frame(const Footage& footage, int frame) {
  const FootageRecipe& recipe = footage.recipe;
  cv::Mat image(footage.height(), footage.width(), CV_8UC1, cv::Scalar(recipe.background));
  // at() throws std::out_of_range for a frame the shot does not have.
  const PinholeCamera& camera = footage.shot.cameras.at(static_cast<std::size_t>(frame));
  for (const PatchView& view : view_patches(footage.patches, camera, footage.width(), footage.height()))
    draw_patch(footage.patches[static_cast<std::size_t>(view.patch)], view, image);
  add_noise(image, recipe.scene.seed, frame, recipe.noise_amplitude);
  return image;
}

}  // namespace vistrel::support
