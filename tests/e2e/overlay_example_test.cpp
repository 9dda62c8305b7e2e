// examples/overlay.txt as an artist runs it on the bundled shot: the
// pictures lumora-host drew of the composition panel at each step, read back
// at the track points the script points at (the host prints the areas it
// redraws for them) and against the shot's true corners; the selection it
// counts, the points it deletes, the target it moves and grows and the solid
// and camera it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/footage_files.h"

namespace vistrel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kFrame = 40;  // the frame the example works on
// The points the script clicks, in panel pixels.
const cv::Point kFirst{583, 151};
const cv::Point kSecond{651, 155};
// The target's handle: where the group the script selects puts it, and
// where the script's drag moves it.
const cv::Point kHandle{825, 218};
const cv::Point kMovedHandle{865, 238};

const fs::path kDir = EXAMPLE_OUT_DIR;

std::string Output() {
  std::ifstream in(kDir / "output.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

cv::Mat Picture(const std::string& name) {
  cv::Mat image = cv::imread((kDir / name).string(), cv::IMREAD_COLOR);
  EXPECT_FALSE(image.empty()) << name;
  return image;
}

using Look = std::function<bool(const cv::Vec3b&)>;

// The footage is grey: a coloured pixel is the overlay's.
bool Coloured(const cv::Vec3b& p) { return *std::max_element(&p[0], &p[0] + 3) - *std::min_element(&p[0], &p[0] + 3) > 60; }
bool White(const cv::Vec3b& p) { return p[0] > 225 && p[1] > 225 && p[2] > 225; }
// Selected markers are yellow (blue, green, red).
bool Yellow(const cv::Vec3b& p) { return p[2] > 200 && p[1] > 200 && p[0] < 170; }
// The target's bands: red over grey.
bool Red(const cv::Vec3b& p) { return p[2] - p[1] > 40 && std::abs(p[1] - p[0]) < 12; }

// Pixels of a look within `radius` (a square) of a point.
int CountNear(const cv::Mat& image, const Look& look, cv::Point at, int radius) {
  int n = 0;
  for (int y = std::max(at.y - radius, 0); y <= std::min(at.y + radius, image.rows - 1); ++y)
    for (int x = std::max(at.x - radius, 0); x <= std::min(at.x + radius, image.cols - 1); ++x)
      n += look(image.at<cv::Vec3b>(y, x)) ? 1 : 0;
  return n;
}

cv::Mat Mask(const cv::Mat& image, const Look& look) {
  cv::Mat mask(image.rows, image.cols, CV_8U, cv::Scalar(0));
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) mask.at<uchar>(y, x) = look(image.at<cv::Vec3b>(y, x)) ? 255 : 0;
  return mask;
}

// The centres of the separate blobs of a look: one per marker, as long as
// markers do not touch.
std::vector<cv::Point2d> Blobs(const cv::Mat& image, const Look& look) {
  cv::Mat labels, stats, centres;
  const int n = cv::connectedComponentsWithStats(Mask(image, look), labels, stats, centres);
  std::vector<cv::Point2d> blobs;
  for (int i = 1; i < n; ++i) blobs.emplace_back(centres.at<double>(i, 0), centres.at<double>(i, 1));
  return blobs;
}

// The centre of the pixels of a look within a window.
cv::Point2d CentreOf(const cv::Mat& image, const Look& look, cv::Rect window) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = window.y; y < window.y + window.height; ++y)
    for (int x = window.x; x < window.x + window.width; ++x)
      if (look(image.at<cv::Vec3b>(y, x))) {
        sx += x;
        sy += y;
        ++n;
      }
  return n ? cv::Point2d(sx / n, sy / n) : cv::Point2d(-1, -1);
}

// The outlines of the shot's textured patches as the true camera sees them
// at the example's frame: the hull of each patch's corners.
std::vector<std::vector<cv::Point2f>> TruePatches() {
  std::string why;
  const auto truth = support::read_footage_truth(BUNDLED_SHOT_DIR, why);
  EXPECT_TRUE(truth) << why;
  std::vector<std::vector<cv::Point2f>> patches;
  if (!truth) return patches;
  const auto& table = truth->corners;
  std::map<int, std::vector<cv::Point2f>> corners;  // by patch
  for (int slot = 0; slot < table.points; ++slot) {
    const auto& cell = table.at(kFrame - table.first_frame, slot);
    if (std::isfinite(cell.x) && std::isfinite(cell.y)) corners[cell.fourth].emplace_back(cell.x, cell.y);
  }
  for (const auto& [patch, points] : corners) {
    patches.emplace_back();
    cv::convexHull(points, patches.back());
  }
  return patches;
}

// How far a point lies outside every patch (0 on one).
double OffPatches(const std::vector<std::vector<cv::Point2f>>& patches, cv::Point2d p) {
  double best = INFINITY;
  for (const auto& hull : patches)
    best = std::min(best, std::max(0.0, -cv::pointPolygonTest(hull, cv::Point2f(p), true)));
  return best;
}

double Nearest(const std::vector<cv::Point2d>& points, cv::Point2d p) {
  double best = INFINITY;
  for (const auto& q : points) best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
  return best;
}

// The lines of the output that a line starting with `first` begins (the
// first such line after `from`), up to the next line without indent.
std::string Block(const std::string& output, const std::string& first, size_t from = 0) {
  const size_t at = output.find("\n" + first, from);
  if (at == std::string::npos) return "";
  size_t end = at + 1;
  do {
    end = output.find('\n', end + 1);
  } while (end != std::string::npos && end + 1 < output.size() && output[end + 1] == ' ');
  return output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

TEST(OverlayExample, RunsToTheEndWithEveryCommandBalanced) {
  const std::string out = Output();
  EXPECT_NE(out.find("ledger: balanced\nPASSED"), std::string::npos) << out;
  EXPECT_NE(out.find("  about: Vistrel, v1.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("flags: command 18 -> 0"), std::string::npos) << out;
  EXPECT_NE(out.find("dialog: command 9 -> 0"), std::string::npos) << out;
  for (const char* verb : {"activate", "idle-event", "deactivate", "close"})
    EXPECT_NE(out.find(std::string("\n") + verb + ": command 15 -> 0"), std::string::npos) << verb;
}

TEST(OverlayExample, TrackPointsAreDrawnOnTheShotsPatchesAtThePanelsZoom) {
  const auto patches = TruePatches();
  ASSERT_GT(patches.size(), 10u);
  const cv::Mat points = Picture("points.png");
  ASSERT_EQ(points.cols, 1280);
  ASSERT_EQ(points.rows, 720);
  // The tracked features are the patches' texture: every marker lies on a
  // patch where the true camera sees it, none on the background between.
  const std::vector<cv::Point2d> markers = Blobs(points, Coloured);
  ASSERT_GT(markers.size(), 150u);
  int off = 0;
  for (const auto& m : markers) off += OffPatches(patches, m) > 2.0 ? 1 : 0;
  EXPECT_LE(off, static_cast<int>(markers.size()) / 50) << off << " of " << markers.size() << " markers";
  for (const cv::Point p : {kFirst, kSecond}) {
    EXPECT_GT(CountNear(points, Coloured, p, 8), 20) << p;
    EXPECT_EQ(CountNear(points, White, p, 8), 0) << p;
    EXPECT_EQ(CountNear(points, Yellow, p, 8), 0) << p;
  }

  // At half size with the frame's corner at (40, 30), the points drawn last
  // at full size are there, the panel's grey around the frame.
  const cv::Mat zoomed = Picture("zoomed.png");
  ASSERT_EQ(zoomed.cols, 720);
  ASSERT_EQ(zoomed.rows, 420);
  EXPECT_EQ(zoomed.at<cv::Vec3b>(10, 10), cv::Vec3b(51, 51, 51));
  EXPECT_EQ(zoomed.at<cv::Vec3b>(415, 715), cv::Vec3b(51, 51, 51));
  const std::vector<cv::Point2d> full = Blobs(Picture("result.png"), Coloured);
  int found = 0;
  for (const auto& m : full) found += CountNear(zoomed, Coloured, cv::Point(cv::Point2d(40, 30) + m / 2), 2) > 0 ? 1 : 0;
  EXPECT_GE(found, static_cast<int>(full.size()) * 95 / 100) << found << " of " << full.size();

  // The layer panel shows the footage and the message, no points.
  const std::string out = Output();
  EXPECT_NE(Block(out, "draw layer: command 15").find("text \"Vistrel: Use only in the Composition panel\""),
            std::string::npos)
      << out;
  const cv::Mat layer = Picture("layer.png");
  for (const cv::Point p : {kFirst, kSecond}) EXPECT_EQ(CountNear(layer, Coloured, p, 8), 0) << p;

  // A layer moved in the composition gets the transform message, no points.
  const std::string moved = Block(out, "draw comp: command 15", out.find("layer: moved 20 10, scale 0.5"));
  EXPECT_NE(moved.find("text \"Vistrel: Layer size must match Composition and use default transform values\""),
            std::string::npos)
      << moved;
  const cv::Mat moved_panel = Picture("moved.png");
  for (const cv::Point p : {kFirst, kSecond}) EXPECT_EQ(CountNear(moved_panel, Coloured, p, 8), 0) << p;
}

TEST(OverlayExample, AHoverAClickAndLassosChangeWhatIsSelected) {
  const std::string out = Output();
  // The host redraws the hovered point's marker, centred on it.
  EXPECT_NE(Block(out, "move 583,151:").find("redraw: 571,139 24x24"), std::string::npos) << out;
  const cv::Mat hovered = Picture("hovered.png");
  EXPECT_GT(CountNear(hovered, White, kFirst, 8), 5);
  EXPECT_EQ(CountNear(hovered, Yellow, kFirst, 8), 0);

  const cv::Mat selected = Picture("selected.png");
  for (const cv::Point p : {kFirst, kSecond}) EXPECT_GT(CountNear(selected, Yellow, p, 10), 20) << p;
  EXPECT_EQ(Blobs(selected, Yellow).size(), 2u);
  // A plain click tips the context menu, a shift-click the lasso.
  EXPECT_NE(Block(out, "click release 583,151:").find("info: Right-click the target or"), std::string::npos) << out;
  EXPECT_NE(Block(out, "click release 651,155:").find("info: Click and drag to quickly"), std::string::npos) << out;

  // Shift adds the lasso's points to the two, command takes those of its
  // right part away again, as the menu on the selection counts them.
  const auto counted = [&](size_t from) {
    const std::string menu = Block(out, "click press 583,151:", from);
    EXPECT_NE(menu.find("menu: 210 \"Delete Selected Points\""), std::string::npos) << menu;
    EXPECT_NE(menu.find("(closed without a choice)"), std::string::npos) << menu;
    const std::string item = "menu: 200 \"Create ";
    const size_t at = menu.find(item);
    int count = 0;
    std::istringstream(at == std::string::npos ? "" : menu.substr(at + item.size())) >> count;
    EXPECT_NE(menu.find(" Solids and Camera\"", at), std::string::npos) << menu;
    return count;
  };
  const size_t first_menu = out.find("\nmenu: the next menu closes");
  const int added = counted(first_menu);
  const int left = counted(out.find("\nmenu: the next menu closes", first_menu + 1));
  EXPECT_GT(left, 2);
  EXPECT_GT(added, left);
  const cv::Mat after_add = Picture("lasso_added.png");
  const cv::Mat after_subtract = Picture("lasso_subtracted.png");
  const cv::Rect kept(560, 235, 75, 55), taken(645, 240, 55, 50);
  EXPECT_GT(cv::countNonZero(Mask(after_add(kept), Yellow)), 100);
  EXPECT_GT(cv::countNonZero(Mask(after_add(taken), Yellow)), 100);
  EXPECT_GT(cv::countNonZero(Mask(after_subtract(kept), Yellow)), 100);
  EXPECT_EQ(cv::countNonZero(Mask(after_subtract(taken), Yellow)), 0);
  for (const cv::Point p : {kFirst, kSecond}) EXPECT_GT(CountNear(after_subtract, Yellow, p, 10), 20) << p;

  // Before its release the lasso is drawn as its band, a light fill inside
  // a dashed outline, its points already shown selected, and no target.
  const cv::Mat band = Picture("lasso_band.png");
  const cv::Mat unlit = Picture("points.png");
  const cv::Rect inside(565, 240, 130, 45);
  double lit = 0, plain = 0;
  int grey = 0;
  for (int y = inside.y; y < inside.y + inside.height; ++y) {
    for (int x = inside.x; x < inside.x + inside.width; ++x) {
      const cv::Vec3b a = band.at<cv::Vec3b>(y, x), b = unlit.at<cv::Vec3b>(y, x);
      if (Coloured(a) || Coloured(b) || White(a) || White(b)) continue;
      lit += a[1];
      plain += b[1];
      ++grey;
    }
  }
  ASSERT_GT(grey, 1000);
  EXPECT_GT(lit / grey, plain / grey + 10) << lit / grey << " against " << plain / grey;
  int dashes = 0;
  for (int x = 565; x < 695; ++x) dashes += band.at<cv::Vec3b>(290, x)[1] < 100 ? 1 : 0;
  EXPECT_GT(dashes, 20);
  EXPECT_GT(cv::countNonZero(Mask(band(taken), Yellow)), 100);
  const cv::Rect selection(550, 130, 160, 170);
  EXPECT_LT(cv::countNonZero(Mask(band(selection), Red)) * 3, cv::countNonZero(Mask(after_add(selection), Red)));
}

TEST(OverlayExample, DeletedPointsAreDrawnNoMore) {
  const cv::Mat before = Picture("lasso_subtracted.png");
  const std::vector<cv::Point2d> selected = Blobs(before, Yellow);
  ASSERT_GT(selected.size(), 2u);
  const cv::Mat after = Picture("deleted.png");
  for (const auto& p : selected) EXPECT_EQ(CountNear(after, Coloured, cv::Point(p), 4), 0) << p;
  // The others stay, and the camera is solved again without the deleted.
  const cv::Mat points = Picture("points.png");
  const std::vector<cv::Point2d> markers = Blobs(points, Coloured);
  int kept = 0, away = 0;
  for (const auto& m : markers) {
    if (Nearest(selected, m) < 20) continue;
    ++away;
    kept += CountNear(after, Coloured, cv::Point(m), 4) > 0 ? 1 : 0;
  }
  EXPECT_GE(kept, away * 95 / 100) << kept << " of " << away;
  const std::string out = Output();
  EXPECT_NE(Block(out, "wait solve", out.find("\nkey: command 15")).find("info: Camera Tracking finished:"),
            std::string::npos)
      << out;
}

// What the output says of the draw that wrote `file`: its command's lines.
std::string DrawOf(const std::string& output, const std::string& file) {
  const size_t wrote = output.find("/" + file + " (");
  if (wrote == std::string::npos) return "";
  const size_t start = output.rfind("\ndraw ", wrote);
  return output.substr(start, wrote - start);
}

TEST(OverlayExample, TheTargetMovesGrowsAndCarriesASolidAndTheCamera) {
  const std::string out = Output();
  // Over the handle the cursor offers to move the target, with command to
  // resize it; the drag leaves the handle under the pointer.
  const size_t first_move = out.find("\nmove 825,218:");
  EXPECT_NE(Block(out, "move 825,218:").find("cursor: move (75)"), std::string::npos) << out;
  EXPECT_NE(Block(out, "move 825,218:", first_move + 1).find("cursor: resize (22)"), std::string::npos) << out;
  EXPECT_NE(Block(out, "drag move 865,238:").find("cursor: resize (22)"), std::string::npos) << out;

  // The hovered group shows the target about the handle; the drag moves it
  // under the pointer and the resize makes it larger.
  const auto red_centre = [](const cv::Mat& image, cv::Point at) {
    return CentreOf(image, Red, cv::Rect(at.x - 60, at.y - 60, 121, 121));
  };
  const cv::Mat group = Picture("group.png");
  const cv::Mat moved = Picture("target_moved.png");
  const cv::Mat grown = Picture("target_resized.png");
  const cv::Point2d before = red_centre(group, kHandle);
  const cv::Point2d after = red_centre(moved, kMovedHandle);
  EXPECT_LT(std::hypot(before.x - kHandle.x, before.y - kHandle.y), 8.0) << before;
  EXPECT_LT(std::hypot(after.x - kMovedHandle.x, after.y - kMovedHandle.y), 8.0) << after;
  const cv::Rect around(kMovedHandle.x - 150, kMovedHandle.y - 150, 301, 301);
  const int moved_red = cv::countNonZero(Mask(moved(around), Red));
  const int grown_red = cv::countNonZero(Mask(grown(around), Red));
  EXPECT_GT(grown_red, moved_red * 5 / 4) << moved_red << " then " << grown_red;
  EXPECT_GT(CountNear(moved, Red, kMovedHandle + cv::Point(30, 0), 3), 0);

  // The menu on the target made a solid and the camera.
  const std::string menu = Block(out, "click press 865,238:");
  EXPECT_NE(menu.find("menu: 100 \"Create Solid and Camera\" (chosen)"), std::string::npos) << menu;
  std::ifstream file(kDir / "composition.json");
  const nlohmann::json comp = nlohmann::json::parse(file);
  std::vector<std::string> kinds;
  for (const auto& layer : comp.at("layers")) kinds.push_back(layer.at("kind"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"solid", "camera", "footage"}));
  EXPECT_EQ(comp.at("layers")[0].at("name"), "Track Solid 1");
  EXPECT_GT(CountNear(Picture("result.png"), Red, kMovedHandle + cv::Point(30, 0), 3), 0);

  // After a tripod-pan solve the target says it has no depth.
  EXPECT_NE(DrawOf(out, "tripod.png").find("text \"No depth from a tripod pan solve\""), std::string::npos) << out;
  EXPECT_EQ(DrawOf(out, "result.png").find("text "), std::string::npos) << out;
}

}  // namespace
}  // namespace vistrel::e2e
