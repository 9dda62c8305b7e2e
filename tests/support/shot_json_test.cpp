/*
 * Checks the JSON form of a shot by writing a sidecar, parsing its text and comparing the cameras
 * read back with the originals, then feeds the camera reader hand-written input with keys left out
 * or arrays too short.
 */
#include "tests/support/shot_json.h"

#include <gtest/gtest.h>

namespace vistrel::support {
namespace {

TEST(ShotJson, SidecarHoldsRecipeSeedAndCamerasThatReadBack) {
  SceneRecipe scene;
  scene.kind = SceneKind::planar;
  scene.focal_model = FocalModel::zoom;
  scene.frames = 12;
  // Differs from the reader's default of 1, so an aspect lost on the way would show up below.
  scene.aspect = 0.9;
  scene.seed = 77;
  const Shot shot = make_shot(scene);
  // Through text, as a tool reading the file sees it.
  const nlohmann::json j = nlohmann::json::parse(shot_sidecar(shot).dump());
  EXPECT_EQ(j.at("seed").get<std::uint64_t>(), 77u);
  EXPECT_EQ(j.at("scene").at("kind"), "planar");
  EXPECT_EQ(j.at("scene").at("focal_model"), "zoom");
  EXPECT_EQ(j.at("scene").at("frames"), 12);
  EXPECT_EQ(j.at("tracks").get<std::size_t>(), shot.tracks.size());
  EXPECT_EQ(j.at("observations").get<std::size_t>(), shot.observation_count());

  const std::map<int, PinholeCamera> cameras = cameras_from_json(j.at("cameras"));
  ASSERT_EQ(cameras.size(), 12u);
  for (const auto& [frame, cam] : cameras) {
    // The frame read back serves as the index into the shot, so a wrong frame number would compare
    // the wrong pair of cameras.
    const PinholeCamera& truth = shot.cameras[static_cast<std::size_t>(frame)];
    EXPECT_EQ(cam.R, truth.R);  // doubles survive the text exactly
    EXPECT_EQ(cam.C, truth.C);
    EXPECT_EQ(cam.f, truth.f);
    EXPECT_EQ(cam.cx, truth.cx);
    EXPECT_EQ(cam.cy, truth.cy);
    EXPECT_EQ(cam.aspect, 0.9);
  }
  // Element 1 must be R(0, 1); written column by column it would be R(1, 0).
  EXPECT_EQ(j.at("cameras")[1].at("R")[1].get<double>(), shot.cameras[1].R(0, 1));  // row by row
}

TEST(ShotJson, CamerasWithoutIntrinsicsOrWithBadArrays) {
  const auto minimal = nlohmann::json::parse(R"([{"frame":4,"f":800,"C":[1,2,3],"R":[1,0,0,0,1,0,0,0,1]}])");
  const auto cameras = cameras_from_json(minimal);
  ASSERT_EQ(cameras.count(4), 1u);
  EXPECT_EQ(cameras.at(4).f, 800.0);
  EXPECT_EQ(cameras.at(4).aspect, 1.0);
  EXPECT_EQ(cameras.at(4).C, Eigen::Vector3d(1, 2, 3));
  // Two numbers in "C" parse well as a vector, so it is the reader's own size check that throws.
  EXPECT_THROW(cameras_from_json(nlohmann::json::parse(R"([{"frame":0,"f":1,"C":[1,2],"R":[1,0,0,0,1,0,0,0,1]}])")),
               std::invalid_argument);
  // "f" has no default, unlike "cx", "cy" and "aspect", so leaving it out is an error from the
  // JSON library.
  EXPECT_THROW(cameras_from_json(nlohmann::json::parse(R"([{"frame":0,"C":[1,2,3],"R":[1,0,0,0,1,0,0,0,1]}])")),
               nlohmann::json::exception);
}

}  // namespace
}  // namespace vistrel::support
