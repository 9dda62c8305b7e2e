// The affine window against warps of known truth, in the middle of a frame
// and where its samples reach to within a pixel of the frame's edge, where
// it must fit exactly as it does inside.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "server/AffineWindow.h"

namespace vistrel::server_testing {
namespace {

using zentari::server::AffineWindow;

constexpr int kHalf = 15;  // the effect's radius at 1080 lines
// The fit of a warp sampled from 8-bit pixels of these waves comes this
// near the truth: bilinear sampling smooths a wave of 8 pixels a little.
constexpr double kTruthPixels = 0.1;
// The same pixels about the window give the same fit, to float rounding.
constexpr double kSamePixels = 1e-3;

// A texture of random waves, drawn at `from_pixel` of each pixel: the same
// texture under a known warp, without the error of resampling a frame.
class Waves {
 public:
  explicit Waves(unsigned seed) {
    cv::RNG random(seed);
    for (Wave& w : waves_) {
      const double direction = random.uniform(0.0, CV_PI), period = random.uniform(8.0, 20.0);
      w = {2 * CV_PI / period * std::cos(direction), 2 * CV_PI / period * std::sin(direction),
           random.uniform(0.0, 2 * CV_PI)};
    }
  }

  cv::Mat Draw(cv::Size size, const cv::Matx23d& from_pixel) const {
    cv::Mat image(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const double u = from_pixel(0, 0) * x + from_pixel(0, 1) * y + from_pixel(0, 2);
        const double v = from_pixel(1, 0) * x + from_pixel(1, 1) * y + from_pixel(1, 2);
        double value = 128.0;
        for (const Wave& w : waves_) value += 30.0 * std::sin(w.kx * u + w.ky * v + w.phase);
        image.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(value);
      }
    return image;
  }

 private:
  struct Wave {
    double kx, ky, phase;
  };
  Wave waves_[4];
};

struct WarpCase {
  const char* name;
  cv::Point2d start;  // the window's centre in the first frame
  cv::Point2d moved;  // where the warp carries it in the second
  double degrees, scale;
  cv::Point inward;  // whole pixels that move `moved` well inside the frame
};

class AffineWindowFit : public ::testing::TestWithParam<WarpCase> {};

// Where the second frame is the first warped about the window by a rotation
// and a scale and moved, the fit, started off by a few tenths of a pixel,
// finds where the window went and correlates as the same texture; the same
// warp moved inward by whole pixels shows the same pixels about the window
// and gives the same fit. Another texture there is no match.
TEST_P(AffineWindowFit, FindsAKnownWarpAlikeByTheEdgeAndInside) {
  const WarpCase& c = GetParam();
  const cv::Size size(240, 160);
  const Waves waves(7);
  const cv::Mat first = waves.Draw(size, cv::Matx23d(1, 0, 0, 0, 1, 0));
  const double angle = c.degrees * CV_PI / 180.0;
  const cv::Matx22d inverse(std::cos(angle) / c.scale, std::sin(angle) / c.scale, -std::sin(angle) / c.scale,
                            std::cos(angle) / c.scale);
  // The second frame's pixel p shows the first frame's start + inverse (p - moved).
  const auto second = [&](cv::Point2d moved) {
    const cv::Vec2d offset = cv::Vec2d(c.start.x, c.start.y) - inverse * cv::Vec2d(moved.x, moved.y);
    return waves.Draw(size, cv::Matx23d(inverse(0, 0), inverse(0, 1), offset[0], inverse(1, 0), inverse(1, 1), offset[1]));
  };
  const auto fit = [&](const cv::Mat& frame, cv::Point2d moved, double& correlation) {
    AffineWindow window(first, cv::Point2f(c.start), kHalf, kHalf);
    const cv::Point2f guess(static_cast<float>(moved.x + 0.3), static_cast<float>(moved.y - 0.2));
    correlation = window.Refit(frame, guess, 50, 1e-3, 1e-4);
    return window.Centre();
  };

  double correlation = 0.0, inside_correlation = 0.0, other_correlation = 0.0;
  const cv::Point2f centre = fit(second(c.moved), c.moved, correlation);
  EXPECT_GT(correlation, 0.99);
  EXPECT_NEAR(centre.x, c.moved.x, kTruthPixels);
  EXPECT_NEAR(centre.y, c.moved.y, kTruthPixels);

  const cv::Point2d inside = c.moved + cv::Point2d(c.inward);
  const cv::Point2f inside_centre = fit(second(inside), inside, inside_correlation);
  EXPECT_NEAR(centre.x + c.inward.x, inside_centre.x, kSamePixels);
  EXPECT_NEAR(centre.y + c.inward.y, inside_centre.y, kSamePixels);
  EXPECT_NEAR(correlation, inside_correlation, 1e-4);

  fit(Waves(11).Draw(size, cv::Matx23d(1, 0, 0, 0, 1, 0)), c.moved, other_correlation);
  EXPECT_LT(other_correlation, 0.7);
}

// The window's samples lie 2 x 7 pixels either side of its centre; near the
// edge the nearest ones fall within a pixel of it.
INSTANTIATE_TEST_SUITE_P(Cases, AffineWindowFit,
                         ::testing::Values(WarpCase{"inside", {120, 80}, {123.4, 77.7}, 3.0, 1.03, {-20, 10}},
                                           WarpCase{"by_the_top_left_edge", {60, 50}, {14.6, 14.7}, 1.5, 0.98, {20, 20}},
                                           WarpCase{"by_the_bottom_right_edge", {150, 100}, {224.0, 144.0}, -2.0, 1.0,
                                                    {-20, -20}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vistrel::server_testing
