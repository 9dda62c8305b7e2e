// The walk an artist makes, as examples/solve.txt makes it: footage in, the
// tracker applied, the analysis server tracking the clip, the camera solve,
// and the solved scene out; one rendered shot of known truth per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_host.h"
#include "tests/support/footage_files.h"
#include "tests/support/shot_json.h"
#include "tests/support/similarity.h"

namespace vistrel::e2e {
namespace {

struct ShotCase {
  const char* shot;
  int shot_type;           // the Shot Type the artist picks
  const char* solve_type;  // what Solve Method "Auto Detect" should choose
};

std::string Summary(const std::string& output, const std::string& field) {
  const std::string key = "\n  " + field + ": ";
  const size_t at = output.find(key);
  if (at == std::string::npos) return "(no " + field + ")";
  const size_t from = at + key.size();
  return output.substr(from, output.find('\n', from) - from);
}

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.shot; }

std::map<int, support::PinholeCamera> ReadCameras(const std::filesystem::path& path) {
  nlohmann::json json;
  std::ifstream(path) >> json;
  return support::cameras_from_json(json.at("cameras"));
}

class Walk : public ::testing::TestWithParam<ShotCase> {};

TEST_P(Walk, TheRightKindOfSolveKeysACameraThatMatchesTheTruth) {
  const ShotCase& c = GetParam();
  E2eHost host;
  std::string out;
  const int code = host.RunScript("footage " + ShotFrames(c.shot) + " 25\n"
                                  "apply\n"
                                  "param " + std::to_string(kShotType) + " " + std::to_string(c.shot_type) + "\n"
                                  "wait analysis 120\n"
                                  "wait solve 120\n"
                                  "button " + std::to_string(kCreateCameraButton) + "\n"
                                  "write cameras cameras.json\n",
                                  out);
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find("wait analysis: done"), std::string::npos) << out;
  EXPECT_NE(out.find("wait solve: done"), std::string::npos) << out;
  EXPECT_EQ(Summary(out, "solve type"), c.solve_type) << out;
  EXPECT_EQ(Summary(out, "footage"),
            std::to_string(E2E_FRAMES) + " frames, " + std::to_string(E2E_WIDTH) + "x" + std::to_string(E2E_HEIGHT));
  // The tracks explain their footage to a fraction of a pixel.
  const double error = std::stod(Summary(out, "reprojection error"));
  EXPECT_LT(error, 0.2) << out;

  // The camera layer's keys, after the similarity that maps them onto the
  // truth (a rotation alone for the tripod): every frame, and each within
  // 0.5 % of the camera's path in position, 0.1 degree and 0.5 % in zoom.
  std::string why;
  const auto truth = support::read_footage_truth(ShotDir(c.shot), why);
  ASSERT_TRUE(truth) << why;
  const auto solved = ReadCameras(host.Dir() / "cameras.json");
  EXPECT_EQ(Summary(out, "frames solved"), std::to_string(E2E_FRAMES));
  ASSERT_EQ(solved.size(), truth->cameras.size());
  const bool tripod = std::string(c.solve_type) == "Tripod Pan";
  std::vector<support::PinholeCamera> by_frame;
  for (const auto& [frame, camera] : truth->cameras) by_frame.push_back(camera);  // frames 0, 1, ...
  const support::SimilarityComparison score = support::compare_similarity(
      solved, by_frame, tripod ? support::Alignment::rotation_only : support::Alignment::similarity);
  if (!tripod) {
    EXPECT_LT(score.max_centre, 0.005 * support::path_extent(by_frame));
  }
  EXPECT_LT(score.max_rotation_degrees, 0.1);
  EXPECT_LT(score.max_focal_relative, 0.005);
  RecordProperty("centre_max_percent", std::to_string(tripod ? 0.0 : 100.0 * score.max_centre / support::path_extent(by_frame)));
  RecordProperty("rotation_max_deg", std::to_string(score.max_rotation_degrees));
  RecordProperty("focal_max_percent", std::to_string(100.0 * score.max_focal_relative));
}

INSTANTIATE_TEST_SUITE_P(Shots, Walk,
                         ::testing::Values(ShotCase{"tripod", 1, "Tripod Pan"},
                                           ShotCase{"planar", 1, "Mostly Flat Scene"},
                                           ShotCase{"general", 1, "Typical"},
                                           ShotCase{"zoom", kVariableZoom, "Typical"}),
                         [](const auto& param_info) { return std::string(param_info.param.shot); });

}  // namespace
}  // namespace vistrel::e2e
