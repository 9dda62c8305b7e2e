#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "server/TrkCodec.h"
#include "server/TrackerSettings.h"

namespace zentari::server {

// A pyramidal Lucas-Kanade tracker that fills a track table frame by frame.
//
// Each frame, the live tracks are followed from the previous frame
// (cv::calcOpticalFlowPyrLK) and back again over the same two pyramids.
// Both ways start where the point's last step says it is and search only
// the finest levels; a point that round trip does not bring back, or that
// ended further than a pixel from its prediction, is followed
// both ways again over the whole pyramid from zero flow. A track ends when
// either pass fails, the two disagree by more than
// kForwardBackwardPixels, the point leaves the image or, with affine
// verification, its window fitted by an affine warp to the window at the
// track's start correlates below tolerance_min_correlation or moves the
// point more than kFitAgreementPixels; a track that passes is placed where
// that fit puts its window, so it does not drift from the point it started
// on. Then, while
// fewer than max_count tracks live, new features are selected
// (cv::goodFeaturesToTrack on the half-size image, the strongest first) at
// least `spacing` from every live track and each other and `border` from
// the edge, into the lowest free slots. A slot whose track ended takes a
// new one at once.
//
// Table cells: status 1 starts a track, 0 continues the slot's track, -1 is
// an empty slot; the fourth field is 0. Tracks shorter than
// kill_tracks_shorter_than frames are emptied when they end. The selector's
// two radii give one square corner-measure window of the larger. Uses OpenCV on
// the calling thread only; the same frames give the same table.
class FeatureTracker {
 public:
  static constexpr float kForwardBackwardPixels = 0.5f;
  // The affine fit may move a point this far from where the flow put it.
  static constexpr float kFitAgreementPixels = 1.0f;

  // `settings` must pass Check().
  FeatureTracker(const TrackerSettings& settings, int width, int height);
  ~FeatureTracker();
  FeatureTracker(const FeatureTracker&) = delete;
  FeatureTracker& operator=(const FeatureTracker&) = delete;

  // Adds the next row of the table from an 8-bit grey frame of the size
  // given at construction.
  void AddFrame(const cv::Mat& grey);

  std::int64_t Frames() const;
  std::size_t LiveTracks() const;
  // Ends the live tracks (the short ones are emptied too) and hands over
  // the table, rows from 0. Call once, after the last frame.
  trk::Table Finish();

 private:
  struct Track;
  void FollowTracks(const std::vector<cv::Mat>& pyramid);
  void SelectFeatures(const std::vector<cv::Mat>& pyramid);
  // Of the live tracks that have moved, each coordinate's median step.
  cv::Point2f MedianStep() const;
  void EndTrack(const Track& track, std::int64_t end_row);

  TrackerSettings settings_;
  int width_ = 0, height_ = 0;
  cv::Size window_;
  std::vector<cv::Mat> pyramid_, previous_pyramid_;  // with derivatives
  cv::Mat free_area_;  // where a new feature may be selected, half size
  std::vector<Track> live_;
  std::vector<bool> slot_used_;
  std::vector<trk::Cell> cells_;  // rows of settings_.max_count cells
  std::int64_t rows_ = 0;
};

}  // namespace zentari::server
