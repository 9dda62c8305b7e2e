// Scene creation: the tracker camera keyed on every solved frame, and the
// user's objects on the selected points or on the target plane, all in one
// undo group, with a progress dialog for large batches.
#include <algorithm>
#include <cmath>
#include <optional>

#include "kibo/M_MatrixOps.h"
#include "kibo/M_Orientation.h"
#include "lumora/suites/AnalysisSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"
#include "plugin/effect/Vistrel/scene/LayerStreams.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/Localization.h"
#include "teskui/dialogs/ProgressDialog.h"

namespace vistrel {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

// Passed with a value of 0 to set_layer_flag on the new camera, which clears this flag.
constexpr std::int32_t kCameraFlagOff = 0x2000;
// The dialog needs more objects than this: 10 run without one, 11 open it.
constexpr std::size_t kObjectsWithoutDialog = 10;
// From this many steps the dialog polls only after every tenth object.
constexpr std::size_t kStepsPolledEveryObject = 15;
// Counted in finished objects, so a batch of 40 polls after the 10th, 20th, 30th and 40th.
constexpr std::size_t kPollEvery = 10;
// Side of the square made for each selected point, and the lower limit for the object on the
// target plane.
constexpr std::int32_t kSmallestObject = 20;  // pixels

constexpr const char* kCameraName = "$$$/qel/analysis/parameter/name/NewCameraName=Vistrel Camera";
constexpr const char* kUndoName = "$$$/qel/analysis/parameter/name/CreateCameraUndoGroupName=Create Vistrel Scene";
constexpr const char* kDialogTitle = "$$$/qel/analysis/parameter/name/CreateCameraDialog/Title=Creating Vistrel Objects";
constexpr const char* kCameraStep = "$$$/qel/analysis/parameter/name/CreateCameraDialog/Step1=Creating Camera";
constexpr const char* kObjectStep = "$$$/qel/analysis/parameter/name/CreateCameraDialog/Step2=Creating Vistrel Objects";

// The rotation angles of M once x is widened back by the pixel aspect.
std::array<double, 3> OrientationOf(const M_Matrix4& m, double pixel_aspect) {
  // Work on a copy, because the scaling is done in place and the caller still needs its matrix.
  // The angles come out in radians; the camera loop converts them to degrees before keying.
  M_Matrix4 r = m;
  ThrowIfError(M_ScaleMatrix4(pixel_aspect, 1.0, 1.0, r));
  std::array<double, 3> angles{};
  ThrowIfError(M_GetOrderedXYZRotationFromMatrix(r, angles.data()));
  return angles;
}

// Adds one key to an open batch in two steps: the host first returns the index of a key at `time`,
// then the value is set on that index. Streams with one dimension, such as zoom, leave y and z at
// zero.
void AddKey(const KeyframeSuite& keys, const AddKeyframesScope& batch, const LF_Time& time, double x, double y = 0.0,
            double z = 0.0) {
  std::int32_t index = 0;
  ThrowIfError(keys->add_keyframe(batch.Get(), 0, &time, &index));
  QXGP_StreamValue value{};
  value.val.v[0] = x;
  value.val.v[1] = y;
  value.val.v[2] = z;
  ThrowIfError(keys->set_add_keyframe(batch.Get(), index, &value));
}

// The dialog of a large batch, polled by the loops that make layers.
class Progress {
 public:
  Progress(std::optional<teskui::dialogs::ProgressDialog>& dialog, std::size_t total) : dialog_(dialog), total_(total) {}

  // Sets an absolute position, while Advance moves on from the last one. The camera phase ends
  // with Step(1), so the objects count on from there.
  void Step(int step) {
    step_ = step;
    if (dialog_) dialog_->SetStep(step, static_cast<int>(total_), {});
  }
  void Advance() { Step(step_ + 1); }
  void ObjectPhase() {
    if (dialog_) dialog_->SetExtraText(qel::effect::LocalizeString(kObjectStep));
  }
  // Lets the dialog take the user's input; true when the user cancelled.
  bool PollCancelled() {
    // With no dialog there is nothing to cancel, and a small batch runs to its end.
    if (!dialog_) return false;
    dialog_->ProcessPendingInput();
    return dialog_->IsCancelled();
  }
  // The total includes the camera's step: 13 objects make 14 steps and poll after each object, 14
  // objects make 15 and poll after every tenth.
  bool PollsEveryObject() const { return total_ < kStepsPolledEveryObject; }

 private:
  std::optional<teskui::dialogs::ProgressDialog>& dialog_;
  std::size_t total_;
  int step_ = 0;
};

}  // namespace

// Keeps duplicates as well as order: {0, 7, 2, 2} with 5 points gives {0, 2, 2}. With a count of
// zero the result is empty, which is how a solve without points yields no objects.
std::vector<std::uint32_t> ExistingPointIndices(std::span<const std::uint32_t> indices, std::size_t point_count) {
  std::vector<std::uint32_t> existing;
  existing.reserve(indices.size());
  for (const std::uint32_t index : indices) {
    if (index < point_count) existing.push_back(index);
  }
  return existing;
}

// Works in a fixed order: results and sizes are read, the dialog and undo group are opened, then
// come the camera, the objects on points, the object on the plane, and last the report of the
// newest layer to the host. Host errors leave as exceptions from ThrowIfError, so the scopes and
// holders do the cleaning up.
void VistrelEffect::CreateCameraAndLayers(bool create_camera,
                                          const std::optional<std::vector<std::uint32_t>>& point_indices,
                                          const std::optional<std::vector<std::uint32_t>>& plane_indices,
                                          std::pair<double, double> target_offset, SceneObjectKind kind) {
  VistrelState* state = GetVistrelState();
  if (state == nullptr) return;
  // The shared pointers keep the solve's results alive for the whole call, even if the state lets
  // go of them while the dialog handles input.
  const boost::shared_ptr<CameraTransformMap> cameras = state->GetCameras();
  const boost::shared_ptr<ScenePointVector> points = state->GetScenePoints();
  if (!cameras && !points) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();

  void* supplier = nullptr;
  void* node = nullptr;
  const SuiteScoper<QX_TESKSuite1> tesk(in, QX_TESKSUITE1_NAME, QX_TESKSUITE1_VERSION, out);
  ThrowIfError(tesk->get_drawing_supplier(&supplier));
  ThrowIfError(tesk->get_ui_node(&node));

  // An index past the solve's points names none.
  const std::size_t point_count = points ? points->size() : 0;
  // Filtering here is what makes the later unchecked (*points)[...] accesses valid, and it lets
  // the step count leave out indices that name no point.
  const std::vector<std::uint32_t> per_point =
      point_indices ? ExistingPointIndices(*point_indices, point_count) : std::vector<std::uint32_t>{};
  const std::vector<std::uint32_t> on_plane =
      plane_indices ? ExistingPointIndices(*plane_indices, point_count) : std::vector<std::uint32_t>{};
  // The plane takes one object however many points define it, while each entry of per_point takes
  // its own.
  const std::size_t objects = per_point.size() + (plane_indices ? 1 : 0);
  // The extra step belongs to the camera phase.
  const std::size_t steps = objects + 1;
  // The origin is applied last, after the conversion to layer space, to the camera, the point
  // positions and the target alike, so that they stay aligned with each other.
  Matrix4 origin_rows{};
  state->GetOriginMatrix(origin_rows);
  const M_Matrix4 origin = MatrixFromRows(origin_rows);
  const double aspect = qel::effect::GetPixelAspectScale(in);

  // Closed on every way out by its destructor.
  std::optional<teskui::dialogs::ProgressDialog> dialog;
  if (objects > kObjectsWithoutDialog) {
    dialog.emplace(static_cast<teskui::pennix::SupplierInterface*>(supplier),
                   qel::effect::LocalizeString(kDialogTitle), qel::effect::LocalizeString(kCameraStep), node, false,
                   true);
    dialog->SetStep(0, static_cast<int>(steps), {});
    dialog->Show();
  }
  // Built after the dialog is decided, from the same step total that the dialog was given.
  Progress progress(dialog, steps);

  const SuiteScoper<QXGP_CompSuite18> comps(in, QXGP_COMPSUITE18_NAME, QXGP_COMPSUITE18_VERSION, out);
  const SuiteScoper<QXGP_LayerSuite8> layers(in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION, out);
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface_suite(in, QXGP_LFINTERFACESUITE1_NAME,
                                                         QXGP_LFINTERFACESUITE1_VERSION, out);
  QXGP_LayerH effect_layer = nullptr;
  QXGP_CompH comp = nullptr;
  ThrowIfError(interface_suite->get_effect_layer(in->effect_ref, &effect_layer));
  // New layers go into the composition that holds the effect's own layer.
  ThrowIfError(layers->get_layer_parent_comp(effect_layer, &comp));
  const teskcore::utility::UTF16String camera_name = qel::effect::LocalizeString(kCameraName);

  const UtilitySuite utility(in, QXGP_UTILITYSUITE11_NAME, QXGP_UTILITYSUITE11_VERSION, out);
  const PrivateEffectSuite private_suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, out);
  // Must exist before the first layer is made and lives until the function ends, so the camera,
  // its keys and the objects undo together. It is declared after the suites it uses and is
  // therefore destroyed before them.
  const UndoGroupScope undo_group(utility, LocalizedHostText(private_suite, kUndoName));
  const StreamSuite streams(in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, out);
  const KeyframeSuite keys(in, QXGP_KEYFRAMESUITE4_NAME, QXGP_KEYFRAMESUITE4_VERSION, out);

  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in, &width, &height);
  // Solved coordinates are in units of the layer height, so the height is the scale to pixels. The
  // same scale and depth offset must go to the camera, the points and the target, or they would
  // drift apart.
  const float scale = static_cast<float>(height);
  const double depth_offset = GetMaxFocalLength();
  QXGP_LayerH last_layer = nullptr;

  QXGP_LayerH camera = nullptr;
  // Without a solved camera, or when none is asked for, `camera` stays null and the whole keying
  // block is skipped.
  if (cameras && create_camera) {
    ThrowIfError(comps->create_camera_in_comp(reinterpret_cast<const std::uint16_t*>(camera_name.c_str()),
                                              {0.0, 0.0}, comp, &camera));
  }
  if (camera != nullptr) {
    last_layer = camera;
    std::int32_t id = 0;
    ThrowIfError(layers->get_layer_id(camera, &id));
    // The state records the layer's id, not the handle used in this call.
    state->SetCameraLayerId(static_cast<std::uint32_t>(id));

    // Ended zoom first, then orientation, then position; the streams after.
    const StreamRefHolder position_stream(streams, camera, kPositionStream);
    const StreamRefHolder orientation_stream(streams, camera, kOrientationStream);
    const StreamRefHolder zoom_stream(streams, camera, kZoomStream);
    const AddKeyframesScope position_keys(keys, position_stream.Get());
    const AddKeyframesScope orientation_keys(keys, orientation_stream.Get());
    AddKeyframesScope zoom_keys(keys, zoom_stream.Get());
    ThrowIfError(layers->set_layer_flag(camera, kCameraFlagOff, 0));

    // The end is the start of the frame after the last one: with first frame 10 and 50 frames, the
    // camera runs from the start of frame 10 to the start of frame 60.
    const std::int64_t first = state->GetFirstAnalyzedFrame();
    const LF_Time start = CompTimeOfFrame(*layers, effect_layer, *state, first);
    const LF_Time end = CompTimeOfFrame(*layers, effect_layer, *state, first + state->GetFrameCount());
    const LF_Time span = HostTimeSpan(start, end);
    ThrowIfError(layers->set_layer_in_point_and_duration(camera, 1, &start, &span));

    bool constant_zoom = true;
    // Empty until the first camera has been read, so it also marks that first pass.
    std::optional<double> previous_focal;
    for (const auto& [key, transform] : *cameras) {
      const double focal = transform.focalLength;
      // The comparison is exact, so the smallest difference between neighbouring focal lengths
      // keeps the zoom keys.
      if (previous_focal && focal != *previous_focal) constant_zoom = false;
      const bool first_camera = !previous_focal;
      previous_focal = focal;

      // Map keys count from zero at the first analysed frame, so `first` is added to get the frame
      // number: key 5 with first frame 10 is frame 15.
      const LF_Time comp_time = CompTimeOfFrame(*layers, effect_layer, *state, static_cast<std::int64_t>(key) + first);
      LF_Time time{};
      // Keys are placed in the camera layer's own time, not in composition time.
      ThrowIfError(layers->convert_comp_to_layer_time(camera, &comp_time, &time));

      M_Matrix4 m = MakeMatrix4(true);
      ThrowIfError(M_RotateMatrix4XYZPlus(transform.rotationX, transform.rotationY, transform.rotationZ, 1, m));
      // Points are row vectors, so operations apply in the order written: rotate, narrow x, move,
      // then the origin. Narrowing after the move would shrink the position too.
      ThrowIfError(M_ScaleMatrix4(1.0 / aspect, 1.0, 1.0, m));
      const std::array<double, 3> at = ScenePointToLayerSpace(
          {transform.positionX, transform.positionY, transform.positionZ}, width, height, scale, depth_offset);
      ThrowIfError(M_TranslateMatrix4(at[0], at[1], at[2], m));
      ThrowIfError(M_ConcatMatrix4(m, origin, m));
      // The fourth row holds the translation, which after the origin is the camera's final
      // position.
      AddKey(keys, position_keys, time, m[3][0], m[3][1], m[3][2]);
      const std::array<double, 3> angles = OrientationOf(m, aspect);
      AddKey(keys, orientation_keys, time, angles[0] * kDegreesPerRadian, angles[1] * kDegreesPerRadian,
             angles[2] * kDegreesPerRadian);
      // A focal length of zero gets no zoom key.
      if (focal != 0.0) {
        AddKey(keys, zoom_keys, time, focal);
        // The first focal length is also written as the stream's plain value, because that is what
        // remains when the keys are discarded below.
        if (first_camera) {
          QXGP_StreamValue value{};
          value.stream = zoom_stream.Get();
          value.val.v[0] = focal;
          ThrowIfError(streams->set_stream_value(0, zoom_stream.Get(), &value));
        }
      }
      if (progress.PollCancelled()) break;  // the keys made so far stay
    }
    // The camera counts as one step, whatever the number of frames keyed.
    progress.Step(1);
    // A zoom that never changes keeps the first camera's value without keys.
    if (constant_zoom) zoom_keys.Discard();
  }

  if (points) {
    if (!per_point.empty()) {
      progress.ObjectPhase();
      for (std::size_t i = 0; i < per_point.size(); ++i) {
        const ScenePoint& p = (*points)[per_point[i]];
        const std::array<double, 3> position =
            RowTimes(ScenePointToLayerSpace({p.x, p.y, p.z}, width, height, scale, depth_offset), origin);
        // The index passed is the position within the selection, not the point's number in the
        // solve. A null result leaves last_layer at the layer made before it.
        if (QXGP_LayerH made =
                CreateObjectLayer(kSmallestObject, kSmallestObject, position, p, static_cast<std::uint32_t>(i),
                                  per_point.size(), {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, comp, effect_layer, kind)) {
          last_layer = made;
        }
        progress.Advance();
        // Leaving the loop keeps the layers made so far.
        if ((progress.PollsEveryObject() || (i + 1) % kPollEvery == 0) && progress.PollCancelled()) break;
      }
    }
    if (!on_plane.empty()) {
      progress.ObjectPhase();
      std::array<double, 3> centre{0.0, 0.0, 0.0};
      M_Matrix4 target = MakeMatrix4(true);
      // Fails when fewer than three distinct points remain; then neither the plane's object nor a
      // light is made.
      if (ComputeTargetFromSelection(on_plane, scale, static_cast<float>(depth_offset), centre, target)) {
        M_Matrix4 t;
        BuildTargetTransform(t, target_offset, target, aspect, centre);
        // The origin comes last, so the offset within the plane and the fitted centre are both
        // carried along with it.
        ThrowIfError(M_ConcatMatrix4(t, origin, t));
        const std::array<double, 3> rotation = OrientationOf(t, aspect);
        const std::array<double, 3> position{t[3][0], t[3][1], t[3][2]};
        // The first selected point stands for the whole plane in the calls that take a scene
        // point.
        const ScenePoint& p = (*points)[on_plane.front()];
        std::int32_t size = kSmallestObject;
        double factor = 1.0;
        if (kind == SceneObjectKind::kSolid || kind == SceneObjectKind::kShadowCatcher) {
          const float side = GetTargetSize(true);
          // Rounds up to an even number of pixels: a side of 500.4 halves to 250.2, rounds up to
          // 251 and gives 502.
          size = 2 * static_cast<std::int32_t>(std::ceil(side * 0.5));
          const std::int32_t largest = std::max(width, height);
          if (kind == SceneObjectKind::kShadowCatcher) factor = 2.0;
          // An object larger than the layer's longer side is made at that side and scaled up to
          // cover the same area: 2400 on a 1920 layer gives size 1920 and factor 1.25, or 2.5 for
          // a shadow catcher, whose factor starts at 2.
          if (size > largest) {
            factor = factor * size / largest;
            size = largest;
          }
          if (size <= kSmallestObject) size = kSmallestObject;
        } else if (kind == SceneObjectKind::kText) {
          // Text keeps the smallest size and is fitted by scale alone; a target of 540 with a
          // divisor of 270 gives a factor of 2. If the divisor is rejected, the factor stays 1.
          double divisor = 0.0;
          {
            const SuiteScoper<VistrelHostSuite1> vistrel_host(in, VISTRELHOSTSUITE1_NAME, VISTRELHOSTSUITE1_VERSION,
                                                              out);
            ThrowIfError(vistrel_host->get_text_scale_divisor(&divisor));
          }
          // Only a positive, finite divisor scales the text.
          if (std::isfinite(divisor) && divisor > 0.0) factor = GetTargetSize(true) / divisor;
        }
        if (QXGP_LayerH made = CreateObjectLayer(size, size, position, p, 0, 1, rotation, {factor, factor, factor},
                                                 comp, effect_layer, kind)) {
          last_layer = made;
        }
        // A shadow needs a light, so one is added when the composition has no active one.
        if (kind == SceneObjectKind::kShadowCatcher && !CompHasActiveLight()) {
          std::array<double, 3> light{0.0, 0.0, 0.0};
          // The light is placed relative to the current camera, one layer width to the right and
          // one height up, as y grows downward. The inverse view takes that point back to layer
          // space. Without a camera for the current frame, or with a singular view, the light
          // stays at zero.
          if (const boost::shared_ptr<CameraMatrices> matrices = GetCurrentCameraMatrices(1.0f, 1.0f)) {
            M_Matrix4 camera_to_layer;
            if (M_InverseMatrix4Quiet(matrices->view, camera_to_layer) == kKibo_NoError) {
              light = RowTimes({static_cast<double>(width), -static_cast<double>(height), 0.0}, camera_to_layer);
            }
          }
          if (QXGP_LayerH made = CreateObjectLayer(0, 0, light, p, 0, 1, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, comp,
                                                   effect_layer, SceneObjectKind::kLight)) {
            last_layer = made;
          }
        }
        progress.Advance();
        // The answer is ignored because no further object follows; the call still lets the dialog
        // handle input.
        if (progress.PollsEveryObject()) progress.PollCancelled();
      }
    }
  }
  if (dialog) dialog->Close();

  // Null when no layer was made, and then the host is told nothing. Otherwise this is the last
  // layer made, which can be the added light.
  if (last_layer != nullptr) {
    const SuiteScoper<VistrelHostSuite1> vistrel_host(in, VISTRELHOSTSUITE1_NAME, VISTRELHOSTSUITE1_VERSION, out);
    ThrowIfError(vistrel_host->last_created_layer(last_layer));
  }
}

}  // namespace vistrel
