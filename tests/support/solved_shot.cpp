/*
 * Builds a solved tracker instance on the simulated host and answers questions about its ground
 * truth. The constructor sets up the composition and layer, applies the effect, stores generated
 * tracks in its state, then drives two idle polls around one executor run while a fake
 * reconstruction returns the true cameras and points. That answer also fills scene_point_truth_,
 * whose index the pixel and visibility queries share with the solved scene points. Rows count from
 * 0 at layer frame kFirstFrame.
 */
#include "tests/support/solved_shot.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "teskcore/testing/ManualExecutor.h"
#include "tests/support/fake_reconstruction.h"

namespace vistrel::support {
namespace {

using lumora::host::Rational;

const Rational kFrameDuration(SolvedShot::kFrameTicks, SolvedShot::kTimeScale);

void Require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("solved shot: ") + what);
}

}  // namespace

SceneRecipe SolvedShotScene() {
  SceneRecipe scene;
  scene.kind = SceneKind::general;
  scene.focal_model = FocalModel::zoom;
  scene.frames = 24;
  scene.points = 240;
  scene.slots = 80;
  scene.noise_sigma = 0.0;
  scene.min_track_length = 6;
  scene.max_track_length = 20;
  return scene;
}

SolvedShot::SolvedShot(lumora::driver::Driver& driver, const SceneRecipe& scene)
    : driver_(driver), shot_(make_shot(scene)) {
  lumora::host::Host& host = driver.GetHost();
  // The driver may already be set up by its owner or another shot; the flag makes the destructor
  // undo only a set-up done here.
  if (driver.GlobalData() == nullptr) {
    Require(driver.GlobalSetup().Ok(), "the global set-up failed");
    set_up_module_ = true;
  }
  host.Comp().width = scene.width;
  host.Comp().height = scene.height;
  host.Comp().frame_duration = kFrameDuration;

  lumora::host::FootageItem item;
  item.name = u"solved shot";
  item.width = scene.width;
  item.height = scene.height;
  item.frame_duration = kFrameDuration;
  // The item must cover the trimmed-off head too: with 24 rows it has 34 frames, and the layer
  // shows frames 10 to 33.
  item.frame_count = kFirstFrame + shot_.frames();
  lumora::host::Layer layer;
  layer.name = u"Solved Shot";
  layer.source_name = u"solved_shot.mov";
  layer.width = scene.width;
  layer.height = scene.height;
  layer.item_id = host.Comp().AddItem(item).id;
  layer.time_offset = Rational(kLayerStartSeconds);
  // Row 0 starts 10 frames into the layer, at 2 + 10010/30000 s of composition time, about 2.334
  // s.
  layer.in_point = layer.time_offset + kFrameDuration * kFirstFrame;
  layer.duration = kFrameDuration * shot_.frames();
  layer_id_ = host.Comp().AddLayer(layer).id;

  instance_ = &driver.Apply(layer_id_);
  instance_->time_scale = kTimeScale;
  instance_->time_step = kFrameTicks;
  GoToRow(0);
  Require(driver.SetParam(*instance_, kShotTypeParam, kVariableZoom).Ok(), "Shot Type was refused");

  // The tracks as the analysis stores them.
  VistrelState& state = State();
  LF_InData in = driver.MakeInData(*instance_);
  LF_OutData out{};
  state.SetRestartRequested(false);
  state.SetJobInput(qel::analysis::AnalyzerServer::GetJobInputFromLayer(&in, &out, false));
  qel::analysis::AllFeatures table;
  table.NumFeatures = shot_.slots();
  table.StartFrame = kFirstFrame;
  table.NumFrames = shot_.frames();
  table.features = boost::make_shared<qel::analysis::FeatureTable>(shot_.cells.size());
  for (std::size_t i = 0; i < shot_.cells.size(); ++i) {
    const TrackCell& c = shot_.cells[i];
    (*table.features)[i] = {c.x, c.y, c.status, c.fourth};
  }
  state.SetFeatures(table);
  state.SetFirstAnalyzedFrame(kFirstFrame);
  state.SetFeatureCapacity(static_cast<std::uint64_t>(shot_.slots()));
  state.SetSolvePending(true);

  // The solve: the true cameras by row, a true point per segment handed over.
  teskcore::testing::ManualExecutor executor;
  FakeReconstruction fake;
  fake.AnswerWith(
      [this](const ReconstructionCall& call) {
        solvix::nview_reconstruction truth;
        truth.mode = solvix::mode_euclidean;
        for (int row = 0; row < shot_.frames(); ++row) {
          const PinholeCamera& c = shot_.cameras[static_cast<std::size_t>(row)];
          solvix::nview_camera camera;
          camera.focal = c.f;
          camera.cx = c.cx;
          camera.cy = c.cy;
          camera.aspect = c.aspect;
          camera.rotation = c.rotation_row_major();
          const Eigen::Vector3d t = c.t();
          camera.translation = {t.x(), t.y(), t.z()};
          truth.cameras[static_cast<std::size_t>(row)] = camera;
        }
        scene_point_truth_.clear();
        // A segment's first cell leads back to the generated track and its point. Pushing one
        // point per segment, in segment order, keeps index s the same in points3d, points3d_tracks
        // and scene_point_truth_, even when two segments show the same point.
        for (std::size_t s = 0; s < call.segments.size(); ++s) {
          const solvix::track_segment& segment = call.segments[s];
          const std::int32_t track = shot_.cell_track[shot_.index(segment.first_frame, segment.column)];
          const Eigen::Vector3d& X = shot_.points[static_cast<std::size_t>(shot_.tracks[track].point)];
          truth.points3d.push_back({X.x(), X.y(), X.z()});
          truth.points3d_tracks.push_back(s);
          scene_point_truth_.push_back(X);
        }
        return truth;
      },
      1);
  // Order matters: the first poll starts the solve, the executor runs it, and the second poll
  // moves its answer into the state, so cameras and points are checked only after that.
  Require(driver.Idle(*instance_).Ok(), "the poll failed");
  Require(state.GetSolver() != nullptr, "no solve started");
  executor.RunPending();
  Require(driver.Idle(*instance_).Ok(), "the collecting poll failed");
  Require(state.GetCameras() && state.GetScenePoints(), "the solve left no results");
  // A dropped point would shift the later indices, and TruePoint would then pair solved points
  // with the wrong truth.
  Require(state.GetScenePoints()->size() == scene_point_truth_.size(), "points went missing");
  // The Solver holds a suite from the poll that starts it to the one that
  // collects it, which the host's ledger flags; the shot's users start from
  // a clean ledger.
  host.GetLedger().ClearFlags();
}

// The instance is removed before the global set-down, so the module is still set up while the
// instance is torn down.
SolvedShot::~SolvedShot() {
  driver_.Remove(*instance_);
  if (set_up_module_) driver_.GlobalSetdown();
}

VistrelState& SolvedShot::State() const {
  const LF_UtilityCallbacks* utils = driver_.GetHost().Utils();
  EffectSequenceData header{};
  // The header is copied out while the handle is locked, so the unlock comes before the check that
  // may throw.
  std::memcpy(&header, utils->lock_handle(instance_->sequence_data), sizeof header);
  utils->unlock_handle(instance_->sequence_data);
  auto* state = reinterpret_cast<VistrelState*>(header.state);
  Require(state != nullptr, "no state");
  return *state;
}

// Times are in ticks of 1/30000 s from the layer's start: row 3 is (10 + 3) * 1001 = 13013.
void SolvedShot::GoToRow(int row) { instance_->current_time = (kFirstFrame + row) * kFrameTicks; }

LF_Time SolvedShot::CompTimeOfRow(int row) const {
  const Rational t = Rational(kLayerStartSeconds) + kFrameDuration * (kFirstFrame + row);
  return lumora::host::ToHostTime(t);
}

Eigen::Vector2d SolvedShot::TruePixel(std::size_t index, int row) const {
  return shot_.cameras[static_cast<std::size_t>(row)].project(scene_point_truth_[index]);
}

std::vector<std::uint32_t> SolvedShot::PointsSeenIn(int row) const {
  std::vector<std::uint32_t> seen;
  const ScenePointVector& points = *State().GetScenePoints();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The range is half-open in rows: a point with firstFrame 0 and endFrame 6 counts in rows 0 to
    // 5, and only where the true camera has it in front.
    if (points[i].firstFrame <= row && row < points[i].endFrame &&
        shot_.cameras[static_cast<std::size_t>(row)].in_front(scene_point_truth_[i])) {
      seen.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return seen;
}

}  // namespace vistrel::support
