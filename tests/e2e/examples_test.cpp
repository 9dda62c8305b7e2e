// The examples as the README runs them: lumora-host, as its own process, on
// the shot bundled with the build, each into a folder of its own. What they
// leave is checked against the shot's truth: the frames against its footage
// where the patches are and where there is only background, the tracks of
// the TRK file against the patches' true corners.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/support/footage_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/track_accuracy.h"

namespace vistrel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kShotFrames = 120;
// Frames the checks look at: the first, the last and two between.
constexpr std::array kCheckedFrames{0, 40, 80, kShotFrames - 1};
// How far a drawn track point or a surfel reaches beyond the corners of the
// patch it lies on, pixels: the marker's half size, or the square's (twice
// the Surfel Radius of 10), and a little.
constexpr int kMarkerMargin = 14;
constexpr int kSurfelMargin = 22;
// Grey levels: a pixel the effect passed through differs from the footage by
// the 8-bit rounding at most; one it drew on differs by more than noise.
constexpr int kPassedThrough = 2;
constexpr int kDrawnOn = 24;

struct Example {
  int exit_code = -1;
  std::string out;  // lumora-host's standard output
  fs::path dir;     // --out
};

// A path as one shell word (the test's paths hold no quote).
std::string Quoted(const fs::path& path) {
  std::string word(1, '\'');
  word += path.string();
  word += '\'';
  return word;
}

class Examples : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const auto truth = support::read_footage_truth(BUNDLED_SHOT_DIR, error);
    ASSERT_TRUE(truth) << "the bundled shot has no truth: " << error;
    corners_ = truth->corners;
    ASSERT_EQ(corners_.frames(), kShotFrames);
  }

  // examples/NAME run with --out in a folder of the test's.
  Example Run(const std::string& name) {
    Example example;
    example.dir = dir_ / fs::path(name).stem();
    const std::string command = Quoted(LUMORA_HOST_PATH) + " " + Quoted(VISTREL_MODULE_PATH) + " " +
                                Quoted(fs::path(EXAMPLES_DIR) / name) + " --out " + Quoted(example.dir) +
                                " --quiet 2>" + Quoted(dir_ / (name + ".stderr"));
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return example;
    std::array<char, 4096> buffer;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) example.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    example.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return example;
  }

  // The bounding boxes of the patches in `frame`, widened by `margin` pixels.
  std::vector<cv::Rect> PatchBoxes(int frame, int margin) const {
    std::vector<std::array<float, 4>> bounds;  // min x, min y, max x, max y
    for (std::int32_t slot = 0; slot < corners_.points; ++slot) {
      const support::TrackCell& corner = corners_.at(frame, slot);
      if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) continue;
      const auto patch = static_cast<size_t>(corner.fourth);
      if (bounds.size() <= patch) {
        bounds.resize(patch + 1, {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()});
      }
      auto& b = bounds[patch];
      b = {std::min(b[0], corner.x), std::min(b[1], corner.y), std::max(b[2], corner.x), std::max(b[3], corner.y)};
    }
    std::vector<cv::Rect> boxes;
    for (const auto& b : bounds) {
      if (b[0] > b[2]) continue;
      const int x0 = static_cast<int>(std::floor(b[0])) - margin;
      const int y0 = static_cast<int>(std::floor(b[1])) - margin;
      const int x1 = static_cast<int>(std::ceil(b[2])) + margin;
      const int y1 = static_cast<int>(std::ceil(b[3])) + margin;
      boxes.emplace_back(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    return boxes;
  }

  const vistrel::support::ScratchFolder scratch_{"vistrel-examples"};
  const fs::path dir_ = scratch_.path();
  support::TrackTable corners_;
};

bool OnAPatch(const std::vector<cv::Rect>& boxes, int x, int y) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const cv::Rect& box) { return box.contains({x, y}); });
}

// A rendered frame against its footage, pixel by pixel, on and off the patches.
struct FrameComparison {
  int pixels = 0;
  int drawn = 0;             // opaque pixels more than kDrawnOn from the footage
  int drawn_off_patches = 0;
  int opaque = 0;            // alpha 255
  int opaque_off_patches = 0;
  int clear = 0;             // alpha 0 and black
  int passed_through_off_patches = 0;  // opaque and within kPassedThrough
  int off_patches = 0;
  double opaque_mean_difference = 0;  // grey levels
};

FrameComparison Compare(const cv::Mat& rendered, const cv::Mat& footage, const std::vector<cv::Rect>& boxes) {
  FrameComparison c;
  c.pixels = rendered.rows * rendered.cols;
  double difference_sum = 0;
  for (int y = 0; y < rendered.rows; ++y) {
    for (int x = 0; x < rendered.cols; ++x) {
      const cv::Vec4b p = rendered.at<cv::Vec4b>(y, x);  // blue, green, red, alpha
      const int grey = footage.at<std::uint8_t>(y, x);
      const bool on_patch = OnAPatch(boxes, x, y);
      c.off_patches += !on_patch;
      if (p[3] == 0 && p[0] == 0 && p[1] == 0 && p[2] == 0) ++c.clear;
      if (p[3] != 255) continue;
      int difference = 0;
      for (int channel = 0; channel < 3; ++channel) difference = std::max(difference, std::abs(p[channel] - grey));
      ++c.opaque;
      difference_sum += difference;
      if (difference > kDrawnOn) {
        ++c.drawn;
        c.drawn_off_patches += !on_patch;
      }
      if (!on_patch) {
        ++c.opaque_off_patches;
        c.passed_through_off_patches += difference <= kPassedThrough;
      }
    }
  }
  c.opaque_mean_difference = c.opaque > 0 ? difference_sum / c.opaque : 0;
  return c;
}

// Frame `frame` that an example rendered into `dir`, against the bundled
// shot's; none, after a failure, when it is missing or of another size.
std::optional<FrameComparison> CompareFrame(const fs::path& dir, int frame, const std::vector<cv::Rect>& boxes) {
  const std::string name = support::footage_frame_name(frame);
  const cv::Mat rendered = cv::imread((dir / "frames" / name).string(), cv::IMREAD_UNCHANGED);
  const cv::Mat footage = cv::imread((fs::path(BUNDLED_SHOT_DIR) / name).string(), cv::IMREAD_GRAYSCALE);
  if (rendered.type() != CV_8UC4 || footage.empty() || rendered.size() != footage.size()) {
    ADD_FAILURE() << "no 8-bit RGBA frame " << name << " of the footage's size in " << dir;
    return std::nullopt;
  }
  return Compare(rendered, footage, boxes);
}

// The line of `out` that starts with `start`, or none.
std::string LineStarting(const std::string& out, const std::string& start) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return {};
}

TEST_F(Examples, TheSolveWalkDrawsTheSolvedPointsOverTheFootage) {
  const Example solve = Run("solve.txt");
  ASSERT_EQ(solve.exit_code, 0) << solve.out;
  EXPECT_NE(solve.out.find("\nledger: balanced\nPASSED\n"), std::string::npos) << solve.out;
  EXPECT_EQ(LineStarting(solve.out, "render 0..119: "), "render 0..119: 120 frames to " + (solve.dir / "frames").string());
  EXPECT_EQ(LineStarting(solve.out, "  frames solved: "), "  frames solved: 120");
  // The vision log stays quiet without the debug switch.
  EXPECT_EQ(solve.out.find("Start 3D solve"), std::string::npos);

  for (const int frame : kCheckedFrames) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const auto compared = CompareFrame(solve.dir, frame, PatchBoxes(frame, kMarkerMargin));
    ASSERT_TRUE(compared);
    const FrameComparison& c = *compared;
    // Hundreds of points a frame, each a coloured marker on the patch it was
    // tracked on; the background between the patches is the footage's own.
    EXPECT_EQ(c.opaque, c.pixels);
    EXPECT_GT(c.drawn, 20000);
    EXPECT_EQ(c.drawn_off_patches, 0);
    EXPECT_EQ(c.passed_through_off_patches, c.off_patches);
    RecordProperty("drawn_pixels_frame_" + std::to_string(frame), c.drawn);
  }
}

TEST_F(Examples, TheExperimentalParametersShowWhenTheDebugSwitchIsOn) {
  const Example experimental = Run("experimental.txt");
  ASSERT_EQ(experimental.exit_code, 0) << experimental.out;
  const std::string& out = experimental.out;
  EXPECT_NE(out.find("\ndebug: ShowExperimentalEffectParameters=true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nexpect params: ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nledger: balanced\nPASSED\n"), std::string::npos) << out;

  // The vision log on standard output, between the host's own lines, which
  // it leaves whole: the solve's stages and, after the non-keyframes' points
  // are added, the final bundle adjustment of all 120 cameras that Opt. Max
  // Iterations asks for.
  const size_t analysis = out.find("\nwait analysis: done after ");
  const size_t solve_start = out.find("\nStart 3D solve ... \n");
  const size_t solved = out.find("\nwait solve: done after ");
  ASSERT_NE(analysis, std::string::npos) << out;
  ASSERT_NE(solved, std::string::npos) << out;
  EXPECT_LT(analysis, solve_start);
  EXPECT_LT(solve_start, solved);
  std::istringstream lines(out.substr(analysis, solved - analysis));
  bool points_added = false;
  int final_adjustments = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Added ", 0) == 0 && line.ends_with(" nonkeyframe points")) points_added = true;
    if (points_added && line.rfind("Euclidean bundle adjustment (", 0) == 0 &&
        line.find(" points, " + std::to_string(kShotFrames) + " views): ") != std::string::npos) {
      ++final_adjustments;
    }
  }
  EXPECT_TRUE(points_added);
  EXPECT_EQ(final_adjustments, 1);

  // Save TRK file wrote the analysis's tracks: every frame, each track on
  // the patch it started on, to a fraction of a pixel.
  const zentari::trk::ReadResult trk = zentari::trk::ReadFile((experimental.dir / "tracks.trk").string());
  ASSERT_TRUE(trk.ok) << trk.error;
  EXPECT_EQ(trk.table.first_frame, 0);
  EXPECT_EQ(trk.table.end_frame, kShotFrames);
  const support::TrackAccuracy accuracy = support::measure_tracks(corners_, trk.table);
  EXPECT_GT(accuracy.tracks, 200u);
  EXPECT_GT(accuracy.matched, accuracy.tracks * 9 / 10);
  EXPECT_LT(accuracy.median_px, 0.25);
  EXPECT_LT(accuracy.p95_px, 1.0);
  RecordProperty("trk_tracks", static_cast<int>(accuracy.tracks));
  RecordProperty("trk_median_px", std::to_string(accuracy.median_px));

  // Render As Surfels: squares of footage where the solved points are, over a
  // cleared frame. A square shows the footage of its own point, cut from
  // another frame, so it differs from this frame's footage little.
  for (const int frame : kCheckedFrames) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const auto compared = CompareFrame(experimental.dir, frame, PatchBoxes(frame, kSurfelMargin));
    ASSERT_TRUE(compared);
    const FrameComparison& c = *compared;
    EXPECT_GT(c.opaque, c.pixels / 10);
    EXPECT_EQ(c.opaque_off_patches, 0);
    EXPECT_GT(c.clear, c.pixels / 2);
    EXPECT_LT(c.opaque_mean_difference, 12.0);
    RecordProperty("surfel_pixels_frame_" + std::to_string(frame), c.opaque);
    RecordProperty("surfel_mean_difference_frame_" + std::to_string(frame), std::to_string(c.opaque_mean_difference));
  }
}

}  // namespace
}  // namespace vistrel::e2e
