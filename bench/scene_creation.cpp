// Scene creation beside the host it drives. "camera" makes the tracker
// camera of a 3,000-frame solve whose focal length changes every frame
// (9,000 keys at 30000/1001 fps); "nulls" makes 500 per-point nulls from the
// menu with the camera present. Each is timed whole and beside the time the
// simulated host spent in its suite calls during the same run (host_only).
// Targets: camera <= 1.3 x host_only and <= 30 ms, 8 host calls per camera
// after the first; nulls <= 1.3 x host_only with exactly 50 progress polls.
// The composition is put back by Undo() between repetitions, untimed.
//   build/bench/scene_creation [REPETITIONS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <boost/make_shared.hpp>

#include "bench/tracker_instance.h"
#include "teskcore/testing/StandInWork.h"
#include "teskui/testing/ScriptedUi.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 3000;
constexpr int kNulls = 500;

// A camera moving along x and turning slowly, zooming every frame.
boost::shared_ptr<vistrel::CameraTransformMap> Cameras(int count) {
  auto cameras = boost::make_shared<vistrel::CameraTransformMap>();
  for (int k = 0; k < count; ++k) {
    vistrel::CameraTransform& c = (*cameras)[static_cast<std::uint64_t>(k)];
    c.positionX = 0.001 * k;
    c.positionZ = -1.0;
    c.rotationY = 0.0002 * k;
    c.focalLength = 1500.0 + 0.1 * k;
  }
  return cameras;
}

void Install(vistrel::VistrelState& state) {
  qel::analysis::JobInputParameters input = state.GetJobInput();
  input.StartTime = 0;
  input.StepTime = boost::rational<std::int64_t>(1001, 30000);
  input.Duration = boost::rational<std::int64_t>(1001 * kCameras, 30000);
  input.FieldType = 0;
  state.SetJobInput(input);
  state.SetFirstAnalyzedFrame(0);
  qel::analysis::AllFeatures table;
  table.NumFeatures = kNulls;
  table.NumFrames = kCameras;
  table.features = boost::make_shared<qel::analysis::FeatureTable>(std::size_t{kNulls} * kCameras);
  state.SetFeatures(table);
  auto points = boost::make_shared<vistrel::ScenePointVector>(kNulls);
  for (int i = 0; i < kNulls; ++i) {
    (*points)[i] = {0.002 * (i % 25) - 0.025, 0.002 * (i / 25) - 0.02, 0.5, 0, kCameras,
                    static_cast<std::uint64_t>(i)};
  }
  state.SetScenePoints(points);
  state.SetCameras(Cameras(kCameras));
  state.SetSolveStatus(2);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Timing {
  double whole_ms = 0.0;
  double host_ms = 0.0;
};

template <class Body>
Timing Time(Body&& body) {
  const auto host_before = teskcore::testing::StandInWorkTime();
  const auto begin = Clock::now();
  body();
  const auto end = Clock::now();
  const auto host_after = teskcore::testing::StandInWorkTime();
  return {std::chrono::duration<double, std::milli>(end - begin).count(),
          std::chrono::duration<double, std::milli>(host_after - host_before).count()};
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  vistrel::bench::TrackerInstance instance(1920, 1080, 30000, 1001);
  vistrel::VistrelState& state = *instance.State();
  Install(state);

  // Host calls per camera: a one-camera solve against the full one.
  std::size_t calls_one = 0, calls_all = 0;
  for (const int count : {1, kCameras}) {
    state.SetCameras(Cameras(count));
    instance.host.Log().Clear();
    instance.Effect().CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0},
                                            vistrel::SceneObjectKind::kNull);
    (count == 1 ? calls_one : calls_all) = instance.host.Log().Total();
    instance.host.Undo();
  }
  state.SetCameras(Cameras(kCameras));
  const double calls_per_camera = static_cast<double>(calls_all - calls_one) / (kCameras - 1);

  std::vector<double> camera_ms, camera_host_ms;
  for (int r = 0; r < repetitions; ++r) {
    const Timing t = Time([&] {
      instance.Effect().CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0},
                                              vistrel::SceneObjectKind::kNull);
    });
    camera_ms.push_back(t.whole_ms);
    camera_host_ms.push_back(t.host_ms);
    instance.host.Undo();
  }
  std::size_t keys = 0;
  instance.Effect().CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0},
                                          vistrel::SceneObjectKind::kNull);
  for (const auto& layer : instance.host.Comp().layers) {
    if (layer.object_type != QXGP_ObjectType_CAMERA) continue;
    for (const int stream : {1, 10, 11}) {
      if (const auto it = layer.streams.find(stream); it != layer.streams.end()) keys += it->second.keys.size();
    }
  }

  // 500 highlighted points, "Create 500 Nulls", with the camera present.
  qel::analysis::effect::ScreenPointVector highlighted(kNulls);
  for (int i = 0; i < kNulls; ++i) highlighted[i].index = highlighted[i].id = static_cast<std::uint64_t>(i);
  std::vector<double> nulls_ms, nulls_host_ms;
  int polls = 0;
  for (int r = 0; r < repetitions; ++r) {
    teskui::testing::ScriptedUi::Instance().Reset();
    const Timing t = Time([&] { instance.Effect().RunContextMenuCommand(highlighted, {0.0, 0.0}, 201); });
    nulls_ms.push_back(t.whole_ms);
    nulls_host_ms.push_back(t.host_ms);
    polls = 0;
    for (const auto& call : teskui::testing::ScriptedUi::Instance().DialogCalls()) {
      polls += call.operation == "ProcessPendingInput" ? 1 : 0;
    }
    instance.host.Undo();
  }

  const double camera = Median(camera_ms), camera_host = Median(camera_host_ms);
  const double nulls = Median(nulls_ms), nulls_host = Median(nulls_host_ms);
  std::printf("camera: %d cameras, %zu keys, median %.2f ms, host %.2f ms (ratio %.3f), %.2f host calls per camera\n",
              kCameras, keys, camera, camera_host, camera / camera_host, calls_per_camera);
  std::printf("nulls: %d nulls, median %.2f ms, host %.2f ms (ratio %.3f), %d polls\n", kNulls, nulls, nulls_host,
              nulls / nulls_host, polls);
  std::printf(
      "{\"cameras\":%d,\"keys\":%zu,\"camera_ms\":%.3f,\"host_only_ms\":%.3f,\"camera_ratio\":%.3f,"
      "\"calls_per_camera\":%.2f,\"nulls\":%d,\"nulls_ms\":%.3f,\"nulls_ratio\":%.3f,\"polls\":%d}\n",
      kCameras, keys, camera, camera_host, camera / camera_host, calls_per_camera, kNulls, nulls, nulls / nulls_host,
      polls);
  return 0;
}
