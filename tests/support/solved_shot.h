// A synthetic shot of known truth on a layer of the simulated host, with the
// tracker applied, its tracks installed as an analysis would leave them and
// solved: the solve runs through the tracker's own poll, Solver and
// conversion, with a reconstruction entry that answers the true cameras and
// points, so the state holds exactly what a perfect solve of the shot gives.
//
// The layer is 1920 x 1080 (the composition's size), starts at composition
// time 2 s (layer time 0) and is trimmed to the analysed frames: layer frames
// 10 to 10 + frames - 1 at 30000/1001 frames per second. Row r of the track
// table, and the solve's camera key r, is layer frame r + 10.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "host/Driver.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "tests/support/scene.h"

namespace vistrel::support {

// A general shot with a smooth zoom, square pixels and no noise, sized for
// fast tests.
SceneRecipe SolvedShotScene();

class SolvedShot {
 public:
  static constexpr std::int32_t kFirstFrame = 10;        // layer frame of row 0
  static constexpr std::int32_t kFrameTicks = 1001;      // one frame, in units of the time scale
  static constexpr std::uint32_t kTimeScale = 30000;
  static constexpr std::int32_t kLayerStartSeconds = 2;  // composition time of layer time 0

  // Applies the tracker to a new layer of the driver's host and solves the
  // shot; the driver's global set-up runs first when it has not yet. The
  // instance is left at row 0.
  explicit SolvedShot(lumora::driver::Driver& driver, const SceneRecipe& scene = SolvedShotScene());
  // Removes the instance (and sets the module down when this shot set it
  // up).
  ~SolvedShot();
  SolvedShot(const SolvedShot&) = delete;
  SolvedShot& operator=(const SolvedShot&) = delete;

  lumora::driver::Instance& Instance() { return *instance_; }
  std::int32_t LayerId() const { return layer_id_; }
  const Shot& Truth() const { return shot_; }
  VistrelState& State() const;
  int Rows() const { return shot_.frames(); }

  // The host at the start of row `row` (layer frame row + 10).
  void GoToRow(int row);
  // The composition time at which row `row` starts.
  LF_Time CompTimeOfRow(int row) const;
  // The true world point of the solve's scene point `index`.
  const Eigen::Vector3d& TruePoint(std::size_t index) const { return scene_point_truth_[index]; }
  // The true pixel of scene point `index` in row `row`.
  Eigen::Vector2d TruePixel(std::size_t index, int row) const;
  // The solved points' indices seen (tracked, in front) in row `row`.
  std::vector<std::uint32_t> PointsSeenIn(int row) const;

 private:
  lumora::driver::Driver& driver_;
  Shot shot_;
  std::int32_t layer_id_ = 0;
  lumora::driver::Instance* instance_ = nullptr;
  bool set_up_module_ = false;
  std::vector<Eigen::Vector3d> scene_point_truth_;
};

}  // namespace vistrel::support
