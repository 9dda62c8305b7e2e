// The walk an artist makes, as examples/solve.txt makes it: footage in, the
// tracker applied, the analysis server tracking the clip, the camera solve,
// and the solved scene out; one rendered shot of known truth per case.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/e2e_host.h"

namespace vistrel::e2e {
namespace {

struct ShotCase {
  const char* shot;
  int shot_type;           // the Shot Type the artist picks
  const char* solve_type;  // what Solve Method "Auto Detect" should choose
};

std::string Summary(const std::string& output, const std::string& field) {
  const std::regex line("\n  " + field + ": ([^\n]*)");
  std::smatch m;
  return std::regex_search(output, m, line) ? m[1].str() : "(no " + field + ")";
}

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.shot; }

class Walk : public ::testing::TestWithParam<ShotCase> {};

TEST_P(Walk, TheShotIsAnalysedAndSolvedByTheRightKindOfSolve) {
  const ShotCase& c = GetParam();
  E2eHost host;
  std::string out;
  const int code = host.RunScript("footage " + ShotFrames(c.shot) + " 25\n"
                                  "apply\n"
                                  "param " + std::to_string(kShotType) + " " + std::to_string(c.shot_type) + "\n"
                                  "wait analysis 120\n"
                                  "wait solve 120\n",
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
}

INSTANTIATE_TEST_SUITE_P(Shots, Walk,
                         ::testing::Values(ShotCase{"tripod", 1, "Tripod Pan"},
                                           ShotCase{"planar", 1, "Mostly Flat Scene"},
                                           ShotCase{"general", 1, "Typical"},
                                           ShotCase{"zoom", kVariableZoom, "Typical"}),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
}  // namespace vistrel::e2e
