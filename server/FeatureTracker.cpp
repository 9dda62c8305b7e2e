#include "server/FeatureTracker.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "server/AffineWindow.h"

namespace zentari::server {
namespace {

// goodFeaturesToTrack needs a positive quality level.
constexpr double kLeastQuality = 1e-6;
// Both passes start where the point's last step predicts it is and search
// only this many levels above the finest: with a good prediction the
// coarse levels, which cost as much per point as the fine ones, add
// nothing. A point whose seeded round trip fails, or which the seeded
// search found further than kPredictionReachPixels from the prediction, is
// followed again both ways over the whole pyramid from zero flow: on fine
// texture one level converges reliably only from about a pixel, and a
// round trip seeded alike both ways can agree on the wrong place (tracks
// slid onto neighbouring patches with a reach of 2 px).
constexpr int kSeededLevels = 0;
constexpr float kPredictionReachPixels = 1.0f;

trk::Cell EmptyCell() { return trk::Cell{0.0f, 0.0f, trk::Cell::kEmpty, 0}; }

}  // namespace

struct FeatureTracker::Track {
  std::size_t slot = 0;
  std::int64_t start_row = 0;
  cv::Point2f position;
  cv::Point2f step;  // the last frame's motion
  bool moved = false;
  std::optional<AffineWindow> window;
};

FeatureTracker::FeatureTracker(const TrackerSettings& settings, int width, int height)
    : settings_(settings),
      width_(width),
      height_(height),
      window_(static_cast<int>(2 * settings.half_win_x + 1), static_cast<int>(2 * settings.half_win_y + 1)),
      slot_used_(settings.max_count, false) {}

FeatureTracker::~FeatureTracker() = default;

std::int64_t FeatureTracker::Frames() const { return rows_; }
std::size_t FeatureTracker::LiveTracks() const { return live_.size(); }

void FeatureTracker::AddFrame(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1 && grey.cols == width_ && grey.rows == height_);
  // The two pyramids take turns, so each frame's is built into buffers of
  // the right size and derivatives are computed once per frame, for the
  // backward pass now and the forward pass of the next frame. Level 0 is
  // always a bordered copy, never a view of the caller's frame.
  std::swap(pyramid_, previous_pyramid_);
  cv::buildOpticalFlowPyramid(grey, pyramid_, window_, static_cast<int>(settings_.pyramidal_levels) - 1, true,
                              cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
  cells_.resize(cells_.size() + settings_.max_count, EmptyCell());
  if (!live_.empty()) FollowTracks(pyramid_);
  SelectFeatures(pyramid_);
  ++rows_;
}

void FeatureTracker::FollowTracks(const std::vector<cv::Mat>& pyramid) {
  // In bands of rows the windows of neighbouring points share cache lines
  // and pages, which makes both passes a fifth cheaper; every point is
  // followed on its own, so the order changes no result.
  const int band = window_.height;
  const auto band_of = [band](const Track& track) { return static_cast<int>(track.position.y) / band; };
  std::vector<std::size_t> order(live_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const Track &a = live_[i], &b = live_[j];
    if (band_of(a) != band_of(b)) return band_of(a) < band_of(b);
    return a.position.x != b.position.x ? a.position.x < b.position.x : a.slot < b.slot;
  });
  std::vector<cv::Point2f> from, to, back;
  from.reserve(live_.size());
  for (const std::size_t i : order) from.push_back(live_[i].position);
  std::vector<std::uint8_t> forward_ok, backward_ok;
  const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                              static_cast<int>(settings_.max_iterations), settings_.tolerance_translation);
  const int max_level = static_cast<int>(settings_.pyramidal_levels) - 1;
  const auto inside = [this](cv::Point2f p) {
    return p.x >= 0.0f && p.y >= 0.0f && p.x <= width_ - 1.0f && p.y <= height_ - 1.0f;
  };
  const auto agrees = [&](std::size_t i) {
    return forward_ok[i] && backward_ok[i] && cv::norm(back[i] - from[i]) <= kForwardBackwardPixels;
  };

  // Seeded from the point's own last step (the median step for a new
  // track), never from where it came from, so the check stays a real round
  // trip.
  std::vector<std::size_t> again;
  if (max_level > kSeededLevels) {
    const cv::Point2f common = MedianStep();
    std::vector<cv::Point2f> step(order.size()), seed(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Track& track = live_[order[i]];
      step[i] = track.moved ? track.step : common;
      seed[i] = from[i] + step[i];
    }
    to = seed;
    // No error output: it costs one more pass over every window.
    cv::calcOpticalFlowPyrLK(previous_pyramid_, pyramid, from, to, forward_ok, cv::noArray(), window_,
                             kSeededLevels, stop, cv::OPTFLOW_USE_INITIAL_FLOW);
    back.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) back[i] = to[i] - step[i];
    cv::calcOpticalFlowPyrLK(pyramid, previous_pyramid_, to, back, backward_ok, cv::noArray(), window_,
                             kSeededLevels, stop, cv::OPTFLOW_USE_INITIAL_FLOW);
    for (std::size_t i = 0; i < order.size(); ++i)
      if (!agrees(i) || cv::norm(to[i] - seed[i]) > kPredictionReachPixels) again.push_back(i);
  } else {
    to.assign(order.size(), cv::Point2f());
    back.assign(order.size(), cv::Point2f());
    forward_ok.assign(order.size(), 0);
    backward_ok.assign(order.size(), 0);
    again.resize(order.size());
    std::iota(again.begin(), again.end(), std::size_t{0});
  }
  if (!again.empty()) {
    std::vector<cv::Point2f> retry_from, retry_to, retry_back;
    std::vector<std::uint8_t> retry_forward_ok, retry_backward_ok;
    for (const std::size_t i : again) retry_from.push_back(from[i]);
    cv::calcOpticalFlowPyrLK(previous_pyramid_, pyramid, retry_from, retry_to, retry_forward_ok, cv::noArray(),
                             window_, max_level, stop);
    cv::calcOpticalFlowPyrLK(pyramid, previous_pyramid_, retry_to, retry_back, retry_backward_ok, cv::noArray(),
                             window_, max_level, stop);
    for (std::size_t k = 0; k < again.size(); ++k) {
      to[again[k]] = retry_to[k];
      back[again[k]] = retry_back[k];
      forward_ok[again[k]] = retry_forward_ok[k];
      backward_ok[again[k]] = retry_backward_ok[k];
    }
  }

  const cv::Mat& grey = pyramid.front();
  std::vector<Track> kept;
  kept.reserve(live_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    cv::Point2f p = to[i];
    bool keep = agrees(i) && inside(p);
    Track& track = live_[order[i]];
    if (keep && track.window) {
      const double correlation = track.window->Refit(grey, p, static_cast<int>(settings_.max_iterations),
                                                     settings_.tolerance_translation, settings_.tolerance_affine);
      // The fit to the start window places the point without the drift of
      // frame-to-frame steps; one that strays from the flow has lost it.
      const cv::Point2f fitted = track.window->Centre();
      keep = correlation >= settings_.tolerance_min_correlation && cv::norm(fitted - p) <= kFitAgreementPixels;
      p = fitted;
    }
    if (!keep) {
      EndTrack(track, rows_);
      continue;
    }
    track.step = p - track.position;
    track.moved = true;
    track.position = p;
    cells_[static_cast<std::size_t>(rows_) * settings_.max_count + track.slot] =
        trk::Cell{p.x, p.y, trk::Cell::kContinue, 0};
    kept.push_back(std::move(track));
  }
  live_ = std::move(kept);
}

cv::Point2f FeatureTracker::MedianStep() const {
  std::vector<float> x, y;
  for (const Track& track : live_)
    if (track.moved) x.push_back(track.step.x), y.push_back(track.step.y);
  if (x.empty()) return {0.0f, 0.0f};
  const auto middle = [](std::vector<float>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {middle(x), middle(y)};
}

void FeatureTracker::SelectFeatures(const std::vector<cv::Mat>& pyramid) {
  if (live_.size() >= settings_.max_count) return;
  // Selected on the half-size image: a quarter of the work, and the
  // corner measure's window halves with it. Distances double exactly back.
  cv::Mat half;
  if (pyramid.size() > 2) half = pyramid[2];
  else cv::pyrDown(pyramid.front(), half);
  const auto halve_up = [](std::uint64_t v, int most) { return static_cast<int>(std::min<std::uint64_t>((v + 1) / 2, most)); };
  const int most = std::max(half.cols, half.rows);
  const int border = halve_up(settings_.border, most);
  if (2 * border >= half.cols || 2 * border >= half.rows) return;
  cv::Mat& mask = free_area_;
  mask.create(half.rows, half.cols, CV_8UC1);
  mask.setTo(cv::Scalar(0));
  mask(cv::Rect(border, border, half.cols - 2 * border, half.rows - 2 * border)).setTo(255);
  const int spacing = halve_up(settings_.spacing, most);
  if (spacing > 0)
    for (const Track& track : live_)  // one pixel more covers the rounding of both ends
      cv::circle(mask, cv::Point(cvRound(track.position.x / 2), cvRound(track.position.y / 2)), spacing + 1,
                 cv::Scalar(0), cv::FILLED);

  const int radius = static_cast<int>(std::max(settings_.half_winx, settings_.half_winy)) / 2;
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(half, corners, static_cast<int>(settings_.max_count - live_.size()),
                          std::max(settings_.threshold, kLeastQuality), spacing, mask, std::max(3, 2 * radius + 1));

  const cv::Mat& grey = pyramid.front();
  std::size_t slot = 0;
  for (const cv::Point2f& corner : corners) {
    while (slot < slot_used_.size() && slot_used_[slot]) ++slot;
    if (slot == slot_used_.size()) break;
    const cv::Point2f p = 2.0f * corner;
    Track track;
    track.slot = slot;
    track.start_row = rows_;
    track.position = p;
    if (settings_.affine_verification)
      track.window.emplace(grey, p, static_cast<int>(settings_.half_win_x), static_cast<int>(settings_.half_win_y));
    slot_used_[slot] = true;
    cells_[static_cast<std::size_t>(rows_) * settings_.max_count + slot] = trk::Cell{p.x, p.y, trk::Cell::kStart, 0};
    live_.push_back(std::move(track));
  }
}

void FeatureTracker::EndTrack(const Track& track, std::int64_t end_row) {
  slot_used_[track.slot] = false;
  if (end_row - track.start_row >= settings_.kill_tracks_shorter_than) return;
  for (std::int64_t row = track.start_row; row < end_row; ++row)
    cells_[static_cast<std::size_t>(row) * settings_.max_count + track.slot] = EmptyCell();
}

trk::Table FeatureTracker::Finish() {
  for (const Track& track : live_) EndTrack(track, rows_);
  live_.clear();
  trk::Table table;
  table.first_frame = 0;
  table.end_frame = static_cast<std::int32_t>(rows_);
  table.points = static_cast<std::int32_t>(settings_.max_count);
  table.cells = std::move(cells_);
  cells_.clear();
  rows_ = 0;
  return table;
}

}  // namespace zentari::server
