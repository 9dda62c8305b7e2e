#pragma once

#include <opencv2/core.hpp>

namespace zentari::server {

// A track's window as it looked where the track started, and the affine
// warp that carries it onto later frames (inverse-compositional fit, Baker
// and Matthews 2004). Large windows are sampled on a sparser grid of about
// 16 x 16 points: enough to tell a drifted or hidden feature from a
// deformed one at a fraction of the cost.
class AffineWindow {
 public:
  // Samples `grey` (8-bit) about `centre`, half sizes in pixels.
  AffineWindow(const cv::Mat& grey, cv::Point2f centre, int half_x, int half_y);

  // Fits the warp to `grey` starting from the last fit's linear part moved
  // to `centre`, for at most `iterations` steps or until a step moves the
  // window less than `tolerance_translation` pixels and the linear part
  // less than `tolerance_affine`; returns the normalised correlation of the
  // warped frame with the start window, in [-1, 1]. A flat start window,
  // whose fit is undetermined, correlates 1.
  double Refit(const cv::Mat& grey, cv::Point2f centre, int iterations, double tolerance_translation,
               double tolerance_affine);
  // Where the last fit puts the window's centre.
  cv::Point2f Centre() const { return {static_cast<float>(warp_(0, 2)), static_cast<float>(warp_(1, 2))}; }

 private:
  void Sample(const cv::Mat& grey, float* out) const;

  int stride_ = 1;
  int columns_ = 0, rows_ = 0;
  cv::Mat1f start_;          // the window at the start, rows_ x columns_
  cv::Mat1f descent_;        // steepest-descent images, one row of 6 per sample
  cv::Matx66d inverse_hessian_;
  bool flat_ = false;
  cv::Matx23d warp_{1, 0, 0, 0, 1, 0};  // window coordinates to frame pixels
};

}  // namespace zentari::server
