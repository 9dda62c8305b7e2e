// The feature tracker and the footage job in-process: what the selector's
// parameters select, and a stop that ends the job within a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "server/FeatureTracker.h"
#include "server/FootageJob.h"
#include "tests/server/rendered_footage.h"
#include "tests/support/footage_render.h"

namespace vistrel::server_testing {
namespace {

using namespace std::chrono_literals;
using zentari::server::FeatureTracker;
using zentari::server::FootageJob;
using zentari::server::FootageProgress;
using zentari::server::TrackerSettings;
namespace fs = std::filesystem;

// The random suffix is drawn once, on the first call, and every later call returns that same path.
// A suffix drawn on each call would leave callers disagreeing about where the footage lies.
fs::path Root() {
  static const fs::path root = fs::temp_directory_path() / ("vistrel-tracker-" + std::to_string(std::random_device()()));
  return root;
}
::testing::Environment* const remove_footage = ::testing::AddGlobalTestEnvironment(new RemovedAfterTheTests(Root));

class Tracker : public ::testing::Test {
 protected:
  static const RenderedFootage& Shot() { return Rendered(Root(), support::SceneKind::general); }

  static TrackerSettings Settings() {
    TrackerSettings s;
    // The two pairs of fields are separate, so both are set, and to the same half-width.
    s.half_winx = s.half_winy = s.half_win_x = s.half_win_y = 7;
    return s;
  }

  // The table of the first `frames` frames.
  static zentari::trk::Table Track(const TrackerSettings& settings, int frames) {
    // Zero makes OpenCV run its own loops sequentially. The setting belongs to the whole process
    // and stays in force after the call.
    cv::setNumThreads(0);
    FeatureTracker tracker(settings, kFootageWidth, kFootageHeight);
    // Frames go in from 0 upward, and the order of the calls is what gives each its row in the
    // table.
    for (int frame = 0; frame < frames; ++frame) tracker.AddFrame(support::render_frame(Shot().footage, frame));
    return tracker.Finish();
  }
};

struct SelectorCase {
  const char* name;
  std::uint64_t max_count, spacing, border;
};

// Tracker already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Selection : public Tracker, public ::testing::WithParamInterface<SelectorCase> {};

// The first frame's features: no more than max_count (and as many when the
// footage has them), none nearer each other than spacing, none within
// border of the edge; fewer slots, a wider spacing or border select fewer.
TEST_P(Selection, HonoursCountSpacingAndBorder) {
  const SelectorCase& c = GetParam();
  TrackerSettings settings = Settings();
  settings.max_count = c.max_count;
  settings.spacing = c.spacing;
  settings.border = c.border;
  // One frame leaves nothing to follow, so the table shows the selection alone.
  const zentari::trk::Table table = Track(settings, 1);
  // The table has a column for each slot, filled or not, so its width is max_count and not the
  // number of features found.
  ASSERT_EQ(table.points, static_cast<std::int32_t>(c.max_count));
  std::vector<cv::Point2f> selected;
  for (std::int32_t slot = 0; slot < table.points; ++slot) {
    const auto& cell = table.at(0, slot);
    if (cell.status < 1) continue;
    // Empty slots were skipped above, so a gap shows here: with slots 0 to 2 filled, 3 empty and 4
    // filled, slot 4 meets a size of 3.
    EXPECT_EQ(slot, static_cast<std::int32_t>(selected.size())) << "the lowest slots fill first";
    selected.emplace_back(cell.x, cell.y);
  }
  // With nothing selected the checks below would all pass: the loops would not run and the nearest
  // distance would stay infinite.
  ASSERT_FALSE(selected.empty());
  EXPECT_LE(selected.size(), c.max_count);
  for (const cv::Point2f& p : selected) {
    EXPECT_GE(p.x, float(c.border));
    EXPECT_GE(p.y, float(c.border));
    // The last pixel is at width - 1, so a border of 12 allows x from 12 to width - 13, both
    // included.
    EXPECT_LE(p.x, float(kFootageWidth - 1 - c.border));
    EXPECT_LE(p.y, float(kFootageHeight - 1 - c.border));
  }
  double nearest = INFINITY;
  for (std::size_t i = 0; i < selected.size(); ++i)
    for (std::size_t j = i + 1; j < selected.size(); ++j) nearest = std::min(nearest, cv::norm(selected[i] - selected[j]));
  EXPECT_GE(nearest, double(c.spacing));

  // Loosening one bound at a time selects more.
  TrackerSettings looser = settings;
  // All three bounds loosen together in the one run: 400, 40 and 12 become 1600, 20 and 6.
  looser.max_count = c.max_count * 4;
  looser.spacing = std::max<std::uint64_t>(2, c.spacing / 2);
  looser.border = c.border / 2;
  std::size_t more = 0;
  const zentari::trk::Table loose = Track(looser, 1);
  for (std::int32_t slot = 0; slot < loose.points; ++slot) more += loose.at(0, slot).status >= 1;
  EXPECT_GT(more, selected.size());
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Selection,
                         ::testing::Values(SelectorCase{"few", 40, 10, 12}, SelectorCase{"sparse", 400, 40, 12},
                                           SelectorCase{"wide_border", 400, 10, 150},
                                           SelectorCase{"dense", 600, 6, 4}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Tracker, ShortTracksAreKilledAndLongOnesKept) {
  TrackerSettings settings = Settings();
  const zentari::trk::Table all = Track(settings, 12);
  // The limit equals the number of frames tracked, so only a track that lives from the first frame
  // to the last is long enough.
  settings.kill_tracks_shorter_than = 12;
  const zentari::trk::Table kept = Track(settings, 12);
  std::size_t kept_starts = 0, all_starts = 0;
  for (std::int32_t slot = 0; slot < kept.points; ++slot) {
    int length = 0;
    for (std::int64_t row = 0; row < kept.frames(); ++row) {
      const std::int32_t s = kept.at(row, slot).status;
      // A start sets the count back to 1 and a status of 0 adds one; a negative status adds
      // nothing. Over 12 rows, a later start or a gap leaves the count below 12, and 0 means the
      // slot was never used.
      if (s >= 1) ++kept_starts, length = 1;
      else if (s == 0) ++length;
    }
    EXPECT_TRUE(length == 0 || length == 12) << "slot " << slot;
    for (std::int64_t row = 0; row < all.frames(); ++row) all_starts += all.at(row, slot).status >= 1;
  }
  // Without this, a tracker that killed every track would pass.
  EXPECT_GT(kept_starts, 0u);
  EXPECT_LT(kept_starts, all_starts) << "tracks that started late or ended early are gone";
}

TEST_F(Tracker, TheSameFramesGiveTheSameTable) {
  const zentari::trk::Table a = Track(Settings(), 6), b = Track(Settings(), 6);
  ASSERT_EQ(a.cells.size(), b.cells.size());
  // Bytes are compared, so a coordinate that differs in its last bit fails. The sizes are asserted
  // first so that memcmp stays within both tables.
  EXPECT_EQ(std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(a.cells[0])), 0);
}

// A texture moving by whole pixels, steadily and then by one sudden step
// far beyond what its last step foretold: the tracks live through the
// jump and stay on their points.
TEST_F(Tracker, TracksLiveThroughASuddenChangeOfMotion) {
  // Grain at several scales, so every level of the pyramid has detail.
  const cv::Size size(760, 560);
  cv::Mat sum(size, CV_32FC1, cv::Scalar(0)), texture;
  cv::RNG random(7);
  for (const int scale : {1, 4, 16}) {
    cv::Mat noise(size.height / scale + 1, size.width / scale + 1, CV_32FC1), grain;
    random.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::resize(noise, grain, size, 0, 0, cv::INTER_LINEAR);
    sum += grain;
  }
  cv::GaussianBlur(sum, sum, cv::Size(0, 0), 1.0);
  // Stretching comes after the blur, which narrows the range of values, so the 8-bit texture uses
  // all of 0 to 255.
  cv::normalize(sum, sum, 0, 255, cv::NORM_MINMAX);
  sum.convertTo(texture, CV_8UC1);
  // Going by the step before it, the sixth frame should move by (2, 1); it moves by (-14, 12),
  // about 19 pixels away from that.
  const std::vector<cv::Point> steps{{0, 0}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {-14, 12}, {2, 1}, {2, 1}};
  // The frame is smaller than the texture so that each crop stays inside it: with these steps the
  // crop's left edge runs from 132 to 146 and its top from 82 to 100, reaching at most 626 of 760
  // and 460 of 560.
  constexpr int kWidth = 480, kHeight = 360;
  cv::setNumThreads(0);
  FeatureTracker tracker(Settings(), kWidth, kHeight);
  std::vector<cv::Point> shift;
  cv::Point at(0, 0);
  for (const cv::Point& step : steps) {
    at += step;
    // Shifts are totals since the first frame, indexed by table row: (8, 4) at row 4, then (-6,
    // 16) at row 5.
    shift.push_back(at);
    // The content moves by `at`: the frame is the texture seen from -at.
    tracker.AddFrame(texture(cv::Rect(cv::Point(140, 100) - at, cv::Size(kWidth, kHeight))).clone());
  }
  const zentari::trk::Table table = tracker.Finish();
  std::size_t staying = 0, followed = 0;
  for (std::int32_t slot = 0; slot < table.points; ++slot) {
    const auto& first = table.at(0, slot);
    // Only features selected in the first frame have a start from which the truth is known.
    if (first.status < 1) continue;
    const cv::Point2f start(first.x, first.y);
    bool stays_inside = true;
    for (const cv::Point& s : shift) {
      const cv::Point2f p = start + cv::Point2f(s);
      // The margin must hold in every frame: a point starting at x = 25 is at 19 after the jump
      // and is left out.
      stays_inside = stays_inside && p.x >= 20 && p.y >= 20 && p.x < kWidth - 20 && p.y < kHeight - 20;
    }
    if (!stays_inside) continue;
    ++staying;
    bool on_point = true;
    for (std::int64_t row = 1; row < table.frames(); ++row) {
      const auto& cell = table.at(row, slot);
      const cv::Point2f truth = start + cv::Point2f(shift[static_cast<std::size_t>(row)]);
      // The status must be 0 in every later row, so a slot that lost its point and was filled
      // again by a new start does not count as followed.
      on_point = on_point && cell.status == 0 && cv::norm(cv::Point2f(cell.x, cell.y) - truth) < 0.05;
    }
    followed += on_point;
  }
  // The share below means little on a handful of tracks, so enough of them must qualify first.
  ASSERT_GT(staying, 100u);
  EXPECT_GE(followed, staying * 95 / 100) << followed << " of " << staying;
}

TEST_F(Tracker, AStoppedFootageJobEndsWithinAFrame) {
  FootageJob::Request request;
  request.project_path = Shot().project.string();
  request.times.sample_duration = boost::rational<std::int64_t>(1, kFootageRate);
  request.times.end_sample = kFootageFrames;
  request.duration = boost::rational<std::int64_t>(kFootageFrames, kFootageRate);
  request.step = request.times.sample_duration;
  request.settings = Settings();
  request.max_features_json_bytes = std::size_t{1} << 30;
  FootageJob job(request);
  const auto start = std::chrono::steady_clock::now();
  while (job.Progress().done < 3 && std::chrono::steady_clock::now() - start < 30s) std::this_thread::sleep_for(1ms);
  ASSERT_GE(job.Progress().done, 3) << job.Progress().failure;
  job.Stop();
  // Read after Stop, so frames finished before the request are not held against it.
  const std::int64_t at_stop = job.Progress().done;
  // A job that ignored the stop would have this second to move on by more than one frame.
  std::this_thread::sleep_for(1s);
  const FootageProgress after = job.Progress();
  EXPECT_LE(after.done, at_stop + 1) << "the frame under way may finish, no other";
  // A stopped job keeps its tracking phase: it becomes neither complete nor failed.
  EXPECT_EQ(after.phase, FootageProgress::Phase::kTracking);
}

TEST_F(Tracker, AFootageJobTracksWhatTheProjectNames) {
  FootageJob::Request request;
  request.project_path = Shot().project.string();
  request.times.first_sample = 2;
  request.times.sample_duration = boost::rational<std::int64_t>(1, kFootageRate);
  // The end is exclusive: samples 2 to 8 make the 7 expected below.
  request.times.end_sample = 9;
  request.duration = boost::rational<std::int64_t>(7, kFootageRate);
  request.step = request.times.sample_duration;
  request.settings = Settings();
  request.max_features_json_bytes = std::size_t{1} << 30;
  FootageJob job(request);
  const auto start = std::chrono::steady_clock::now();
  // Failure ends the wait too, so the assertion after it can report the reason at once.
  while (job.Progress().phase != FootageProgress::Phase::kComplete &&
         job.Progress().phase != FootageProgress::Phase::kFailed && std::chrono::steady_clock::now() - start < 30s)
    std::this_thread::sleep_for(1ms);
  const FootageProgress done = job.Progress();
  ASSERT_EQ(done.phase, FootageProgress::Phase::kComplete) << done.failure;
  EXPECT_EQ(done.samples, 7);
  EXPECT_EQ(done.done, 7);
  ASSERT_TRUE(done.tracks);
  EXPECT_EQ(done.tracks->frames, 7);
  // Settings() leaves max_count at its default, and the table is as wide as that, however many
  // features were found.
  EXPECT_EQ(done.tracks->points, 500);

  // A step that is not the footage's frame duration is refused.
  request.step = boost::rational<std::int64_t>(1, 30);
  // The refusal arrives through Progress as a failed phase with a message, once the job has left
  // its opening phase.
  FootageJob wrong(request);
  while (wrong.Progress().phase == FootageProgress::Phase::kOpening) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(wrong.Progress().phase, FootageProgress::Phase::kFailed);
  EXPECT_NE(wrong.Progress().failure.find("is not the frame duration"), std::string::npos) << wrong.Progress().failure;
}

}  // namespace
}  // namespace vistrel::server_testing
