#include "server/AffineWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zentari::server {
namespace {

// Samples per side of the sparse grid at most, about.
constexpr int kGridSide = 16;
// The stride keeps a side of the grid under kGridSide samples.
constexpr int kMostColumns = kGridSide;
// A fitted warp that shrinks or grows the window more than this has lost it.
constexpr double kLargestScale = 4.0;

// Bilinear sample of an 8-bit image, coordinates clamped to the image.
float Bilinear(const cv::Mat& grey, double x, double y) {
  x = std::clamp(x, 0.0, grey.cols - 1.0);
  y = std::clamp(y, 0.0, grey.rows - 1.0);
  const int x0 = std::min(static_cast<int>(x), std::max(grey.cols - 2, 0));
  const int y0 = std::min(static_cast<int>(y), std::max(grey.rows - 2, 0));
  const int x1 = std::min(x0 + 1, grey.cols - 1), y1 = std::min(y0 + 1, grey.rows - 1);
  const float ax = static_cast<float>(x - x0), ay = static_cast<float>(y - y0);
  const std::uint8_t* r0 = grey.ptr<std::uint8_t>(y0);
  const std::uint8_t* r1 = grey.ptr<std::uint8_t>(y1);
  const float top = r0[x0] + ax * (r0[x1] - r0[x0]);
  const float bottom = r1[x0] + ax * (r1[x1] - r1[x0]);
  return top + ay * (bottom - top);
}

// The same sample for a point a pixel or more inside the image, where no
// clamp changes anything.
float BilinearInside(const cv::Mat& grey, double x, double y) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float ax = static_cast<float>(x - x0), ay = static_cast<float>(y - y0);
  const std::uint8_t* r0 = grey.ptr<std::uint8_t>(y0) + x0;
  const std::uint8_t* r1 = r0 + grey.step[0];
  const float top = r0[0] + ax * (r0[1] - r0[0]);
  const float bottom = r1[0] + ax * (r1[1] - r1[0]);
  return top + ay * (bottom - top);
}

double Mean(const float* values, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return n > 0 ? sum / n : 0.0;
}

}  // namespace

AffineWindow::AffineWindow(const cv::Mat& grey, cv::Point2f centre, int half_x, int half_y) {
  stride_ = std::max(1, (2 * std::max(half_x, half_y) + kGridSide) / kGridSide);
  columns_ = 2 * (half_x / stride_) + 1;
  rows_ = 2 * (half_y / stride_) + 1;
  start_.create(rows_, columns_);
  descent_.create(rows_ * columns_, 6);
  cv::Matx66d hessian = cv::Matx66d::zeros();
  for (int j = 0; j < rows_; ++j) {
    const double y = (j - rows_ / 2) * stride_;
    for (int i = 0; i < columns_; ++i) {
      const double x = (i - columns_ / 2) * stride_;
      const double px = centre.x + x, py = centre.y + y;
      start_(j, i) = Bilinear(grey, px, py);
      const double gx = 0.5 * (Bilinear(grey, px + 1, py) - Bilinear(grey, px - 1, py));
      const double gy = 0.5 * (Bilinear(grey, px, py + 1) - Bilinear(grey, px, py - 1));
      const cv::Vec6d sd(gx * x, gy * x, gx * y, gy * y, gx, gy);
      float* row = descent_.ptr<float>(j * columns_ + i);
      for (int k = 0; k < 6; ++k) row[k] = static_cast<float>(sd[k]);
      hessian += sd * sd.t();
    }
  }
  const float* start = start_.ptr<float>();
  const double mean = Mean(start, rows_ * columns_);
  for (int k = 0; k < rows_ * columns_; ++k) start_.ptr<float>()[k] -= static_cast<float>(mean);
  flat_ = cv::invert(hessian, inverse_hessian_, cv::DECOMP_CHOLESKY) == 0 || !(hessian(4, 4) + hessian(5, 5) > 1e-6);
  warp_(0, 2) = centre.x;
  warp_(1, 2) = centre.y;
}

void AffineWindow::Sample(const cv::Mat& grey, float* out) const {
  // An affine warp puts the grid inside the hull of its corners; with a
  // pixel to spare for rounding, no sample then needs the clamps.
  bool inside = true;
  for (const double y : {-(rows_ / 2) * stride_, (rows_ / 2) * stride_})
    for (const double x : {-(columns_ / 2) * stride_, (columns_ / 2) * stride_}) {
      const double px = warp_(0, 0) * x + warp_(0, 1) * y + warp_(0, 2);
      const double py = warp_(1, 0) * x + warp_(1, 1) * y + warp_(1, 2);
      inside = inside && px >= 1.0 && py >= 1.0 && px <= grey.cols - 3.0 && py <= grey.rows - 3.0;
    }
  // Each column's and row's products once, summed in the order of the
  // full expression, so every sample lands on the same bits.
  CV_DbgAssert(columns_ <= kMostColumns);
  std::array<double, kMostColumns> column_x, column_y;
  for (int i = 0; i < columns_; ++i) {
    const double x = (i - columns_ / 2) * stride_;
    column_x[i] = warp_(0, 0) * x;
    column_y[i] = warp_(1, 0) * x;
  }
  for (int j = 0; j < rows_; ++j) {
    const double y = (j - rows_ / 2) * stride_;
    const double row_x = warp_(0, 1) * y, row_y = warp_(1, 1) * y;
    float* row = out + j * columns_;
    if (inside)
      for (int i = 0; i < columns_; ++i)
        row[i] = BilinearInside(grey, column_x[i] + row_x + warp_(0, 2), column_y[i] + row_y + warp_(1, 2));
    else
      for (int i = 0; i < columns_; ++i)
        row[i] = Bilinear(grey, column_x[i] + row_x + warp_(0, 2), column_y[i] + row_y + warp_(1, 2));
  }
}

double AffineWindow::Refit(const cv::Mat& grey, cv::Point2f centre, int iterations, double tolerance_translation,
                           double tolerance_affine) {
  if (flat_) return 1.0;
  warp_(0, 2) = centre.x;
  warp_(1, 2) = centre.y;
  const int n = rows_ * columns_;
  std::vector<float> warped(static_cast<std::size_t>(n));
  const float* start = start_.ptr<float>();
  for (int iteration = 0; iteration < iterations; ++iteration) {
    Sample(grey, warped.data());
    const double mean = Mean(warped.data(), n);
    cv::Vec6d b = cv::Vec6d::all(0.0);
    for (int k = 0; k < n; ++k) {
      const double error = warped[k] - mean - start[k];
      const float* sd = descent_.ptr<float>(k);
      for (int p = 0; p < 6; ++p) b[p] += sd[p] * error;
    }
    const cv::Vec6d dp = inverse_hessian_ * b;
    // Inverse composition: the warp followed by the inverse of the step.
    const cv::Matx33d step(1 + dp[0], dp[2], dp[4], dp[1], 1 + dp[3], dp[5], 0, 0, 1);
    const cv::Matx33d current(warp_(0, 0), warp_(0, 1), warp_(0, 2), warp_(1, 0), warp_(1, 1), warp_(1, 2), 0, 0, 1);
    const cv::Matx33d next = current * step.inv();
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) warp_(r, c) = next(r, c);
    const double scale = warp_(0, 0) * warp_(1, 1) - warp_(0, 1) * warp_(1, 0);
    if (!(scale > 1.0 / (kLargestScale * kLargestScale) && scale < kLargestScale * kLargestScale)) return -1.0;
    const double linear = std::max({std::abs(dp[0]), std::abs(dp[1]), std::abs(dp[2]), std::abs(dp[3])});
    if (std::hypot(dp[4], dp[5]) < tolerance_translation && linear < tolerance_affine) break;
  }
  Sample(grey, warped.data());
  const double mean = Mean(warped.data(), n);
  double cross = 0.0, warped_power = 0.0, start_power = 0.0;
  for (int k = 0; k < n; ++k) {
    const double w = warped[k] - mean;
    cross += w * start[k];
    warped_power += w * w;
    start_power += double(start[k]) * start[k];
  }
  return warped_power > 0.0 && start_power > 0.0 ? cross / std::sqrt(warped_power * start_power) : 0.0;
}

}  // namespace zentari::server
