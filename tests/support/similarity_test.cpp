#include "tests/support/similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/random.h"
#include "tests/support/scene.h"

namespace vistrel::support {
namespace {

constexpr double kExact = 1e-9;
constexpr double kDegree = std::numbers::pi / 180.0;

// The cameras as seen from a world moved by X_est = s Q X_true + d.
std::vector<PinholeCamera> in_other_world(const std::vector<PinholeCamera>& truth, double s, const Eigen::Matrix3d& Q,
                                          const Eigen::Vector3d& d) {
  std::vector<PinholeCamera> out = truth;
  for (PinholeCamera& cam : out) {
    cam.C = s * Q * cam.C + d;
    cam.R = cam.R * Q.transpose();
  }
  return out;
}

const Eigen::Matrix3d kQ = axis_angle(Eigen::Vector3d(0.3, -1.0, 0.4), 1.1);
const Eigen::Vector3d kD(4.0, -2.0, 7.5);

TEST(CompareSimilarity, PureSimilarityGivesZero) {
  for (const SceneKind kind : {SceneKind::general, SceneKind::planar}) {
    SceneRecipe scene;
    scene.kind = kind;
    const Shot shot = make_shot(scene);
    const auto estimated = in_other_world(shot.cameras, 0.37, kQ, kD);
    const SimilarityComparison c = compare_similarity(estimated, shot.cameras);
    ASSERT_EQ(c.cameras.size(), shot.cameras.size());
    EXPECT_NEAR(c.scale, 1.0 / 0.37, 1e-9);
    EXPECT_LT(rotation_angle_between(c.rotation, kQ.transpose()), kExact);
    EXPECT_LT(c.max_centre, kExact);
    EXPECT_LT(c.max_rotation_degrees, kExact);
    EXPECT_EQ(c.max_focal_relative, 0.0);
  }
}

TEST(CompareSimilarity, InjectedRotationAndFocalErrorsComeOutExactly) {
  const Shot shot = make_shot(SceneRecipe{});
  auto estimated = in_other_world(shot.cameras, 2.0, kQ, kD);
  const int wrong = 17;
  estimated[wrong].R = axis_angle(Eigen::Vector3d(1.0, 2.0, -0.5), 0.5 * kDegree) * estimated[wrong].R;
  estimated[wrong + 1].f *= 1.02;
  const SimilarityComparison c = compare_similarity(estimated, shot.cameras);
  // The orientations' common rotation takes up 1/n of the one camera's error.
  const double n = static_cast<double>(shot.cameras.size());
  for (const CameraError& e : c.cameras) {
    EXPECT_NEAR(e.rotation_degrees, e.frame == wrong ? 0.5 * (n - 1) / n : 0.5 / n, 1e-6) << "frame " << e.frame;
    EXPECT_NEAR(e.focal_relative, e.frame == wrong + 1 ? 0.02 : 0.0, 1e-12) << "frame " << e.frame;
    EXPECT_LT(e.centre, kExact);
  }
  EXPECT_NEAR(c.max_rotation_degrees, 0.5 * (n - 1) / n, 1e-6);
  // The centres alone still align exactly.
  EXPECT_LT(rotation_angle_between(c.rotation, kQ.transpose()), kExact);
}

TEST(CompareSimilarity, RotationErrorsIgnoreTheCentresRollOnANearLine) {
  // A dolly with a sway far below a millimetre: the centres fit only
  // roughly fix the turn about the line, the orientations fix it well.
  std::vector<PinholeCamera> truth(20);
  Random rng(11);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const double s = static_cast<double>(i) / 19.0;
    truth[i].C = Eigen::Vector3d(10.0 * s, 1e-4 * std::sin(3.0 * s), 0.0);
    truth[i].R = axis_angle(Eigen::Vector3d::UnitY(), 0.3 * s);
  }
  auto estimated = in_other_world(truth, 1.0, kQ, kD);
  // Centre noise of a tenth of the sway turns the centres' own fit about the line.
  for (PinholeCamera& cam : estimated) cam.C += 1e-5 * Eigen::Vector3d(rng.normal(), rng.normal(), rng.normal());
  const SimilarityComparison c = compare_similarity(estimated, truth);
  EXPECT_LT(c.max_rotation_degrees, kExact);
  EXPECT_LT(rotation_angle_between(c.orientation, kQ.transpose()), kExact);
  EXPECT_LT(c.max_centre, 1e-4);
}

TEST(CompareSimilarity, CentreErrorsAreInTrueUnits) {
  const Shot shot = make_shot(SceneRecipe{});
  auto estimated = in_other_world(shot.cameras, 3.0, kQ, kD);
  // Moving every estimated centre along one direction by 3 units is a shift
  // the alignment absorbs; moving one alone is not.
  const SimilarityComparison shifted = compare_similarity(in_other_world(shot.cameras, 3.0, kQ, kD + Eigen::Vector3d(3, 0, 0)), shot.cameras);
  EXPECT_LT(shifted.max_centre, kExact);
  estimated[0].C += Eigen::Vector3d(0.0, 0.0, 3.0 * 0.1);
  const SimilarityComparison c = compare_similarity(estimated, shot.cameras);
  EXPECT_GT(c.cameras[0].centre, 0.05);
  EXPECT_LT(c.cameras[0].centre, 0.1 + 1e-9);
}

TEST(CompareSimilarity, CollinearPathStillFixesTheRoll) {
  // A straight dolly: the centres alone leave the turn about the line free.
  std::vector<PinholeCamera> truth(12);
  Random rng(9);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    truth[i].C = Eigen::Vector3d(0.5 * i, 0.0, 0.0);
    truth[i].R = axis_angle(Eigen::Vector3d(rng.normal(), rng.normal(), rng.normal()), rng.uniform(0.0, 0.5));
  }
  const SimilarityComparison c = compare_similarity(in_other_world(truth, 1.7, kQ, kD), truth);
  EXPECT_LT(c.max_rotation_degrees, kExact);
  EXPECT_LT(c.max_centre, kExact);
}

TEST(CompareSimilarity, TripodAlignsByRotationOnly) {
  SceneRecipe scene;
  scene.kind = SceneKind::tripod;
  scene.focal_model = FocalModel::zoom;
  const Shot shot = make_shot(scene);
  auto estimated = shot.cameras;
  for (PinholeCamera& cam : estimated) cam.R = cam.R * kQ.transpose();
  const SimilarityComparison c = compare_similarity(estimated, shot.cameras, Alignment::rotation_only);
  EXPECT_EQ(c.scale, 1.0);
  EXPECT_LT(rotation_angle_between(c.rotation, kQ.transpose()), kExact);
  EXPECT_LT(c.max_rotation_degrees, kExact);
  EXPECT_LT(c.max_centre, kExact);

  // One camera off by 0.5 degrees moves the mean alignment by about 0.5/N.
  const int n = static_cast<int>(estimated.size());
  estimated[5].R = axis_angle(Eigen::Vector3d::UnitY(), 0.5 * kDegree) * estimated[5].R;
  const SimilarityComparison d = compare_similarity(estimated, shot.cameras, Alignment::rotation_only);
  EXPECT_NEAR(d.cameras[5].rotation_degrees, 0.5 * (n - 1) / n, 1e-6);
  EXPECT_NEAR(d.cameras[0].rotation_degrees, 0.5 / n, 1e-6);
  // The same cameras, all at one centre, need no flag to be seen as a tripod.
  EXPECT_NEAR(compare_similarity(estimated, shot.cameras).cameras[5].rotation_degrees, 0.5 * (n - 1) / n, 1e-6);
}

TEST(CompareSimilarity, MapSkipsUnsolvedFrames) {
  const Shot shot = make_shot(SceneRecipe{});
  const auto moved = in_other_world(shot.cameras, 0.5, kQ, kD);
  std::map<int, PinholeCamera> solved;
  for (int f = 3; f < shot.frames(); f += 4) solved[f] = moved[static_cast<std::size_t>(f)];
  solved[shot.frames() + 10] = moved[0];  // no truth there
  const SimilarityComparison c = compare_similarity(solved, shot.cameras);
  ASSERT_EQ(c.cameras.size(), 15u);
  EXPECT_EQ(c.cameras.front().frame, 3);
  EXPECT_LT(c.max_rotation_degrees, kExact);
  EXPECT_LT(c.max_centre, kExact);
  EXPECT_TRUE(compare_similarity(std::map<int, PinholeCamera>{}, shot.cameras).cameras.empty());
  EXPECT_THROW(compare_similarity(std::span<const PinholeCamera>(moved).first(3), shot.cameras), std::invalid_argument);
}

TEST(PathExtent, IsTheWidestPairOfCentresNotTheEnds) {
  // The path goes out and comes back: its ends are close, its middle far.
  std::vector<PinholeCamera> path(3);
  path[1].C = {3.0, 4.0, 0.0};
  path[2].C = {0.5, 0.0, 0.0};
  EXPECT_DOUBLE_EQ(path_extent(path), 5.0);
  EXPECT_DOUBLE_EQ(path_extent(std::vector<PinholeCamera>(4)), 0.0);  // a tripod
  EXPECT_DOUBLE_EQ(path_extent({}), 0.0);
}

}  // namespace
}  // namespace vistrel::support
