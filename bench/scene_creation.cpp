// Scene creation beside the host it drives. "camera" makes the tracker
// camera of a 3,000-frame solve whose focal length changes every frame
// (9,000 keys at 30000/1001 fps), timed beside host_only: the same suite
// calls of the camera phase made straight to the host with the values the
// plug-in computed beforehand, in the same repetition. "nulls" makes 500
// per-point nulls from the menu with the camera present, timed beside the
// time the simulated host spent in its suite calls during the same run.
// Targets: camera <= 1.3 x host_only and <= 30 ms, 8 host calls per camera
// after the first; nulls <= 1.3 x host_only with exactly 50 progress polls.
// The composition is put back by Undo() between repetitions, untimed.
//   build/bench/scene_creation [REPETITIONS]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <boost/make_shared.hpp>

#include "bench/tracker_instance.h"
#include "plugin/effect/Vistrel/scene/LayerStreams.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/analysis/src/HostTime.h"
#include "qel/effect/SuiteScoper.h"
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

// The host's side of the camera phase, recorded from one run of the plug-in:
// the times it asked for and the values it set, per camera.
struct CameraPhase {
  LF_Time start{}, span{};
  std::vector<LF_Time> effect_times;   // effect layer time of each solved frame
  std::vector<LF_Time> comp_times;     // what the host turned them into
  std::vector<std::array<QXGP_StreamValue, 3>> values;  // position, orientation, zoom
};

QXGP_StreamValue ValueOf(const lumora::host::Keyframe& key) {
  QXGP_StreamValue value{};
  std::copy(key.value.begin(), key.value.begin() + 3, value.val.v);
  return value;
}

CameraPhase RecordCameraPhase(vistrel::bench::TrackerInstance& instance) {
  using qel::effect::SuiteScoper;
  vistrel::VistrelState& state = *instance.State();
  instance.Effect().CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0},
                                          vistrel::SceneObjectKind::kNull);
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface_suite(&instance.in, QXGP_LFINTERFACESUITE1_NAME,
                                                         QXGP_LFINTERFACESUITE1_VERSION);
  const SuiteScoper<QXGP_LayerSuite8> layers(&instance.in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION);
  QXGP_LayerH effect_layer = nullptr;
  interface_suite->get_effect_layer(instance.in.effect_ref, &effect_layer);
  CameraPhase phase;
  const std::int64_t first = state.GetFirstAnalyzedFrame();
  phase.start = vistrel::CompTimeOfFrame(*layers, effect_layer, state, first);
  phase.span = vistrel::HostTimeSpan(
      phase.start, vistrel::CompTimeOfFrame(*layers, effect_layer, state, first + state.GetFrameCount()));
  const lumora::host::Layer* camera = nullptr;
  for (const auto& layer : instance.host.Comp().layers) {
    if (layer.object_type == QXGP_ObjectType_CAMERA) camera = &layer;
  }
  for (const auto& [key, transform] : *state.GetCameras()) {
    const std::int64_t frame = static_cast<std::int64_t>(key) + first;
    phase.effect_times.push_back(
        qel::analysis::ToHostTime(qel::analysis::effect::AnalysisEffect::TimeFromFrame(state, frame)));
    phase.comp_times.push_back(vistrel::CompTimeOfFrame(*layers, effect_layer, state, frame));
  }
  for (std::size_t k = 0; k < phase.comp_times.size(); ++k) {
    phase.values.push_back({ValueOf(camera->streams.at(vistrel::kPositionStream).keys.at(k)),
                            ValueOf(camera->streams.at(vistrel::kOrientationStream).keys.at(k)),
                            ValueOf(camera->streams.at(vistrel::kZoomStream).keys.at(k))});
  }
  instance.host.Undo();
  return phase;
}

// The camera phase's suite calls with the recorded values: the camera, its
// three streams and key batches, and per camera the two time conversions and
// three add/set key pairs, in one undo group. The suites are acquired once.
void ReplayCameraPhase(vistrel::bench::TrackerInstance& instance, const CameraPhase& phase) {
  using qel::effect::SuiteScoper;
  using qel::effect::ThrowIfError;
  const LF_InData* in = &instance.in;
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface_suite(in, QXGP_LFINTERFACESUITE1_NAME,
                                                         QXGP_LFINTERFACESUITE1_VERSION);
  const SuiteScoper<QXGP_LayerSuite8> layers(in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION);
  const SuiteScoper<QXGP_CompSuite18> comps(in, QXGP_COMPSUITE18_NAME, QXGP_COMPSUITE18_VERSION);
  const SuiteScoper<QXGP_UtilitySuite11> utility(in, QXGP_UTILITYSUITE11_NAME, QXGP_UTILITYSUITE11_VERSION);
  const SuiteScoper<QXGP_StreamSuite9> streams(in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION);
  const SuiteScoper<QXGP_KeyframeSuite4> keys(in, QXGP_KEYFRAMESUITE4_NAME, QXGP_KEYFRAMESUITE4_VERSION);
  QXGP_LayerH effect_layer = nullptr;
  QXGP_CompH comp = nullptr;
  ThrowIfError(interface_suite->get_effect_layer(in->effect_ref, &effect_layer));
  ThrowIfError(layers->get_layer_parent_comp(effect_layer, &comp));

  ThrowIfError(utility->start_undo_group("Create Vistrel Scene"));
  const std::uint16_t name[] = {'C', 'a', 'm', 'e', 'r', 'a', 0};
  QXGP_LayerH camera = nullptr;
  ThrowIfError(comps->create_camera_in_comp(name, {0.0, 0.0}, comp, &camera));
  std::int32_t id = 0;
  ThrowIfError(layers->get_layer_id(camera, &id));
  std::array<QXGP_StreamRefH, 3> refs{};
  std::array<QXGP_AddKeyframesInfoH, 3> batches{};
  const std::array<std::int32_t, 3> numbers{vistrel::kPositionStream, vistrel::kOrientationStream,
                                            vistrel::kZoomStream};
  for (int s = 0; s < 3; ++s) ThrowIfError(streams->get_new_layer_stream(0, camera, numbers[s], &refs[s]));
  for (int s = 0; s < 3; ++s) ThrowIfError(keys->start_add_keyframes(refs[s], &batches[s]));
  ThrowIfError(layers->set_layer_flag(camera, 0x2000, 0));
  ThrowIfError(layers->set_layer_in_point_and_duration(camera, 1, &phase.start, &phase.span));
  for (std::size_t k = 0; k < phase.comp_times.size(); ++k) {
    LF_Time comp_time{}, time{};
    ThrowIfError(layers->convert_layer_to_comp_time(effect_layer, &phase.effect_times[k], &comp_time));
    ThrowIfError(layers->convert_comp_to_layer_time(camera, &phase.comp_times[k], &time));
    for (int s = 0; s < 3; ++s) {
      std::int32_t index = 0;
      ThrowIfError(keys->add_keyframe(batches[s], 0, &time, &index));
      ThrowIfError(keys->set_add_keyframe(batches[s], index, &phase.values[k][s]));
    }
    if (k == 0) {
      QXGP_StreamValue zoom = phase.values[k][2];
      zoom.stream = refs[2];
      ThrowIfError(streams->set_stream_value(0, refs[2], &zoom));
    }
  }
  for (int s = 2; s >= 0; --s) ThrowIfError(keys->end_add_keyframes(1, batches[s]));
  for (int s = 2; s >= 0; --s) ThrowIfError(streams->dispose_stream(refs[s]));
  ThrowIfError(utility->end_undo_group());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  teskcore::testing::TimeStandInWork(true);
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

  // Each repetition times the plug-in's camera phase, then the host's calls
  // of it alone; Undo() puts the composition back after each, untimed.
  const CameraPhase phase = RecordCameraPhase(instance);
  std::vector<double> camera_ms, camera_host_ms, camera_stand_in_ms;
  for (int r = 0; r < repetitions; ++r) {
    const Timing t = Time([&] {
      instance.Effect().CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0},
                                              vistrel::SceneObjectKind::kNull);
    });
    camera_ms.push_back(t.whole_ms);
    camera_stand_in_ms.push_back(t.host_ms);
    instance.host.Undo();
    camera_host_ms.push_back(Time([&] { ReplayCameraPhase(instance, phase); }).whole_ms);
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
  const double camera_stand_in = Median(camera_stand_in_ms);
  const double nulls = Median(nulls_ms), nulls_host = Median(nulls_host_ms);
  std::printf(
      "camera: %d cameras, %zu keys, median %.2f ms, host calls alone %.2f ms (ratio %.3f), stand-ins' share of "
      "the camera phase %.2f ms, %.2f host calls per camera\n",
      kCameras, keys, camera, camera_host, camera / camera_host, camera_stand_in, calls_per_camera);
  std::printf("nulls: %d nulls, median %.2f ms, host %.2f ms (ratio %.3f), %d polls\n", kNulls, nulls, nulls_host,
              nulls / nulls_host, polls);
  std::printf(
      "{\"cameras\":%d,\"keys\":%zu,\"camera_ms\":%.3f,\"host_only_ms\":%.3f,\"camera_ratio\":%.3f,"
      "\"calls_per_camera\":%.2f,\"nulls\":%d,\"nulls_ms\":%.3f,\"nulls_ratio\":%.3f,\"polls\":%d}\n",
      kCameras, keys, camera, camera_host, camera / camera_host, calls_per_camera, kNulls, nulls, nulls / nulls_host,
      polls);
  return 0;
}
