/*
 * Checks the planar truth against the shot it came from: ground points are rebuilt from their
 * plane coordinates, then carried by the homographies and poses into the other frames and compared
 * with direct projection.
 */
#include "tests/support/planar_truth.h"

#include <gtest/gtest.h>

namespace vistrel::support {
namespace {

TEST(PlanarTruth, HomographiesCarryPlanePointsToTheirPixels) {
  SceneRecipe scene;
  scene.kind = SceneKind::planar;
  scene.frames = 20;
  const Shot shot = make_shot(scene);
  // A reference other than frame 0 exposes code that mixes up the two.
  const int ref0 = 7;
  const PlanarTruth truth = planar_truth(shot, ref0);
  EXPECT_NEAR(truth.normal.norm(), 1.0, 1e-12);
  EXPECT_GT(truth.normal.z(), 0.0);  // the ground ahead of a camera looking down
  // Relative to itself the reference has no rotation and no translation, so its homography is the
  // identity.
  EXPECT_LT((truth.homographies[ref0] - Eigen::Matrix3d::Identity()).norm(), 1e-12);
  EXPECT_NEAR(truth.normalised_homography(3).trace(), 3.0, 1e-12);
  int checked = 0;
  for (const TrackTruth& t : shot.tracks) {
    const Eigen::Vector3d& X = shot.points[static_cast<std::size_t>(t.point)];
    const Eigen::Vector2d p = truth.plane_point(shot, X);
    // The plane n.P = 1 holds for the ray of (X, Y) at depth 1 / n.(X, Y, 1).
    const Eigen::Vector3d ray(p.x(), p.y(), 1.0);
    // Scaling the ray so that n.P = 1 recovers the depth that plane_point() divided away.
    const Eigen::Vector3d P = ray / truth.normal.dot(ray);
    const Eigen::Vector3d in_ref0 = shot.cameras[ref0].to_camera(X) / truth.height;
    EXPECT_LT((P - in_ref0).norm(), 1e-9);
    for (int f = t.first_frame; f < t.end_frame; f += 5) {
      const PinholeCamera& c = shot.cameras[static_cast<std::size_t>(f)];
      EXPECT_LT((c.pixel_of_camera_point(truth.homographies[static_cast<std::size_t>(f)] * ray) - c.project(X)).norm(), 1e-7);
      EXPECT_LT((truth.rotations[static_cast<std::size_t>(f)] * P + truth.translations[static_cast<std::size_t>(f)] -
                 c.to_camera(X) / truth.height).norm(), 1e-9);
      ++checked;
    }
  }
  // Guards against a pass with hardly any track samples compared.
  EXPECT_GT(checked, 100);
  EXPECT_THROW(planar_truth(make_shot(SceneRecipe{}), 0), std::invalid_argument);
}

}  // namespace
}  // namespace vistrel::support
