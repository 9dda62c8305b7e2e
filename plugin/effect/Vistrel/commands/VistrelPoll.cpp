// The tracker's part of the poll (collect a finished solve, check the solve
// settings, start a solve), the parameter-interface refresh and the handlers
// of the tracker's own parameters.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/StringTable.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/effect/DebugFlags.h"
#include "qel/effect/EffectNames.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/threads/MainThread.h"

namespace vistrel {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

// The deleted-points value checked out at the current time, an empty one when
// the parameter holds none; released with the holder.
class CheckedOutDeletedPoints {
 public:
  // The checkout fills `checkout_` by reference while `lock_` is being built, which works only
  // because `checkout_` is declared first and so already exists.
  explicit CheckedOutDeletedPoints(VistrelEffect& effect) : lock_(effect.CheckoutDeletedTrackPoints(checkout_)) {}
  // The locked block holds a pointer to the points, not the points themselves, so both the block
  // and that pointer are tested. The reference is good only while this holder lives.
  const qel::analysis::effect::DeletedTrackPoints& Value() const {
    static const qel::analysis::effect::DeletedTrackPoints kEmpty;
    if (lock_.Data() == nullptr) return kEmpty;
    const auto* value = *static_cast<qel::analysis::effect::DeletedTrackPoints* const*>(lock_.Data());
    return value != nullptr ? *value : kEmpty;
  }

 private:
  // Keep this order: members are destroyed in reverse, so the lock goes before this object's share
  // of the checkout it came from.
  std::shared_ptr<qel::analysis::effect::ScParamCheckout> checkout_;
  qel::analysis::effect::ScopedHandleLock lock_;
};

// The effect's layer name (its source's name when it has none) in 8-bit text.
std::string LayerNameForInfo(LF_InData* in, LF_OutData* out) {
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface(in, QXGP_LFINTERFACESUITE1_NAME, QXGP_LFINTERFACESUITE1_VERSION,
                                                      out);
  QXGP_LayerH layer = nullptr;
  ThrowIfError(interface->get_effect_layer(in->effect_ref, &layer));
  const SuiteScoper<QXGP_LayerSuite8> layers(in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION, out);
  char layer_name[256] = {};
  char source_name[256] = {};
  ThrowIfError(layers->get_layer_name(layer, layer_name, source_name));
  // Forces an end to both texts, so a name that fills its buffer cannot be read past it.
  layer_name[255] = source_name[255] = '\0';
  // The chosen array is copied into the returned string, so nothing points at the local buffers
  // afterwards.
  return layer_name[0] != '\0' ? layer_name : source_name;
}

void SendParamUI(const LF_InData* in, LF_OutData* out, std::int32_t index, const LF_ParamDef& def) {
  const SuiteScoper<LF_ParamUtilsSuite3> suite(in, LF_PARAMUTILSSUITE3_NAME, LF_PARAMUTILSSUITE3_VERSION, out);
  ThrowIfError(suite->update_param_ui(in->effect_ref, index, &def));
}

}  // namespace

// Works in three steps: collect a solve that has ended, mark the solve as pending if the settings
// moved on, and start a pending one. The result is true only when the base class's poll says so;
// starting a solve still returns false.
bool VistrelEffect::PollAnalysis(bool blocking) {
  if (AnalysisEffect::PollAnalysis(blocking)) return true;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (out->sequence_data == nullptr) return false;
  VistrelState* state = GetVistrelState();
  if (state == nullptr) return false;

  const std::optional<std::int32_t> status = state->GetSolveStatus();
  bool check = true;
  if (state->GetSolver() && status) {
    // Decided from the status read before completion is collected. A solve that succeeded ends
    // this poll after its results are shown, while a failed one goes on to the settings check.
    // Without a solver or a status the check also runs.
    check = *status == kSolverRunning || *status == kSolverFailed;
    if (*status == kSolverSolved || *status == kSolverFailed) {
      // The order matters: the results are collected first, then the labels are rebuilt from them,
      // and the closing message comes last.
      state->PollSolveCompletion(in, out);
      UpdateParamsUI();
      PostSolveCompletion(*state);
    }
  }
  if (!check) return false;

  // Has to run before the pending test below, since it is what sets that flag after a changed
  // setting.
  InvalidateSolveIfSettingsChanged(state);
  bool started = false;
  if (state->GetFrameCount() != 0 && state->IsSolvePending()) {
    const std::int32_t shot_type = GetShotType();
    const double focal = GetKnownFocalLength();
    const std::int32_t method = GetSolveMethod();
    const auto opt_max = static_cast<std::uint32_t>(GetOptMaxIterations());
    const auto opt_keyframe_max = static_cast<std::uint32_t>(GetOptKeyframeMaxIterations());
    const auto opt_keyframe_size = static_cast<std::uint32_t>(GetOptKeyframeSize());
    // Lives until the end of this block, because StartSolve is given a reference into the
    // checked-out value.
    const CheckedOutDeletedPoints deleted(*this);
    started = state->StartSolve(in, out, shot_type, focal, method, opt_max, opt_keyframe_max, opt_keyframe_size,
                                deleted.Value());
    // A solve that follows an analysis leaves the info text alone.
    if (started && !state->IsSolveAfterAnalysis()) {
      const SuiteScoper<LF_QXAdvAppSuite1> app(in, LF_QXADVAPPSUITE1_NAME, LF_QXADVAPPSUITE1_VERSION, out);
      ThrowIfError(app->info_draw_text(nullptr, nullptr));
    }
  }
  if (started) {
    out->out_flags |= LF_OutFlag_FORCE_RERENDER;
  } else if (GetParams() != nullptr) {
    // Nothing was started, so only the buttons need to be brought up to date, and that needs the
    // parameter array.
    RefreshStartStopButtons(nullptr, false);
  }
  return false;
}

// Called for solved and failed solves alike: both get the "finished" text and the layer name, but
// only a solved one adds the average error.
void VistrelEffect::PostSolveCompletion(VistrelState& state) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const SuiteScoper<LF_QXAdvAppSuite1> app(in, LF_QXADVAPPSUITE1_NAME, LF_QXADVAPPSUITE1_VERSION, out);
  ThrowIfError(app->refresh_all_windows());
  // The flag covers one solve only; left set, it would make PollAnalysis treat the next solve as
  // the tail of an analysis too.
  state.SetSolveAfterAnalysis(false);
  const std::string name = LayerNameForInfo(in, out);
  const bool solved = state.GetSolveStatus() == kSolverSolved;
  const std::string finished = GetStringTableText(in, kTrackingFinishedText);
  const std::string error = solved ? GetAverageErrorLabel() : std::string();
  // `error` is a named string, so its pointer stays valid through the call.
  ThrowIfError(app->info_draw_text3(finished.c_str(), name.c_str(), solved ? error.c_str() : nullptr));
  out->out_flags |= LF_OutFlag_FORCE_RERENDER;
}

// Compares the settings a finished solve was made with to the present parameters and marks it
// pending when they differ. It does nothing while a job exists or before a solve has ended.
// PollAnalysis and UpdateParamsUI both call it, and it starts no solve itself.
void VistrelEffect::InvalidateSolveIfSettingsChanged(VistrelState* state) {
  if (state == nullptr || state->GetJob()) return;
  const std::optional<std::int32_t> status = state->GetSolveStatus();
  if (!status || (*status != kSolverSolved && *status != kSolverFailed)) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();

  const bool size_matches = LayerSizeMatchesState(in, state);
  const bool pending = state->GetFrameCount() != 0 && state->IsSolvePending();
  const std::int32_t shot_type = GetShotType();
  // The focal length counts only for kSpecifyAngleOfView; with another shot type, moving the angle
  // from 50 to 60 keeps the solve. The exact comparison holds because GetKnownFocalLength never
  // returns NaN for a layer of normal size.
  const bool same = shot_type == state->GetShotTypeUsed() && GetSolveMethod() == state->GetSolveMethodSetting() &&
                    static_cast<std::uint32_t>(GetOptMaxIterations()) == state->GetOptMaxIterations() &&
                    static_cast<std::uint32_t>(GetOptKeyframeMaxIterations()) ==
                        state->GetOptKeyframeMaxIterations() &&
                    static_cast<std::uint32_t>(GetOptKeyframeSize()) == state->GetOptKeyframeSize() &&
                    (shot_type != kSpecifyAngleOfView || state->GetKnownFocalLength() == GetKnownFocalLength());
  // Looked at only when the other settings agree, so the points are applied here just for a change
  // that concerns them alone.
  const bool deleted_changed = same && !DeletedTrackPointsMatchState(*state);
  if (pending || !same || deleted_changed) {
    // Output flags are touched only on the main thread, while the pending mark is set on whichever
    // thread runs this.
    if (teskcore::threads::CurrentThreadIsMainThread()) out->out_flags |= LF_OutFlag_FORCE_RERENDER;
    state->SetSolvePending(true);
    if (deleted_changed) {
      state->SetSolveCode(1);
      const CheckedOutDeletedPoints deleted(*this);
      state->ApplyDeletedTrackPoints(deleted.Value());
    }
  }
  // Comes last on purpose: the reset drops the old results and clears the pending mark that may
  // have been set just above, so PollAnalysis does not start a solve for the new size from it.
  if (!size_matches) {
    std::int32_t width = 0, height = 0;
    qel::effect::GetLayerSize(in, &width, &height);
    state->ResetForSourceSize(in, out, qel::effect::GetEffectLayerName(in, out), width, height);
    state->SetSolvePending(false);
  }
}

// Refreshes what depends on the solve: the camera button, the two result labels and the sliders
// that apply only in some modes.
void VistrelEffect::UpdateParamsUI() {
  AnalysisEffect::UpdateParamsUI();
  if (GetParams() == nullptr) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  VistrelState* state = GetVistrelState();
  // Runs before the button and labels are worked out, since it may reset the state they are read
  // from.
  InvalidateSolveIfSettingsChanged(state);

  bool create_camera = false;
  if (state != nullptr && state->GetFrameCount() != 0) {
    qel::analysis::effect::CurrentFrame frame;
    GetCurrentFrame(frame, false);
    // The button needs an analyzed current frame, cameras and scene points, and no tracker camera
    // yet, so it is disabled again once one has been made.
    create_camera = frame.has_frame && IsAnalyzedStatus(state->GetFrameStatus(*this, frame.frame)) &&
                    state->GetCameras() && state->GetScenePoints() && !HasTrackerCamera();
  }
  SetParamEnabled(kCreateCameraParam, create_camera, nullptr);

  const std::pair<std::int32_t, std::string> labels[] = {{kErrorLabelParam, GetAverageErrorLabel()},
                                                         {kMethodLabelParam, GetSolveMethodLabel()}};
  for (const auto& [index, label] : labels) {
    // Edits a copy; the host's own definition stays as it is and the change goes through
    // SendParamUI.
    LF_ParamDef def = *GetParams()[index];
    def.ui_flags &= ~LF_ParamUI_DISABLED;
    const std::string cut = label.substr(0, sizeof def.name - 1);
    // The size plus one copies the terminator; after the cut that is at most the whole field.
    std::memcpy(def.name, cut.c_str(), cut.size() + 1);
    SendParamUI(in, out, index, def);
  }

  SetParamEnabled(kAngleOfViewParam, GetShotType() == kSpecifyAngleOfView, nullptr);
  if (qel::effect::GetShowExperimentalEffectParameters()) {
    const bool surfels = GetRenderAsSurfels();
    SetParamEnabled(kSurfelRadiusParam, surfels, nullptr);
    SetParamEnabled(kUseCompCameraForSurfelsParam, surfels, nullptr);
  }
}

// The order is fixed: the old data is disposed of before new data is made, and the analysis starts
// on the new one.
void VistrelEffect::RestartAnalysis() {
  DisposeSequenceData();
  ResetSequenceData(false);
  StartAnalysis();
  GetOutData()->out_flags |= LF_OutFlag_FORCE_RERENDER;
}

void VistrelEffect::StopSolve() {
  if (VistrelState* state = GetVistrelState()) state->CancelSolve(GetInData(), GetOutData());
}

// Returns true when the change was dealt with here or in the base class, which is asked first. The
// tracker itself handles the camera button and the shot type.
bool VistrelEffect::ParamChanged(void* extra) {
  if (AnalysisEffect::ParamChanged(extra)) return true;
  if (extra == nullptr) return false;
  const std::int32_t index = static_cast<const LF_UserChangedParamExtra*>(extra)->param_index;
  if (index == kCreateCameraParam) {
    CreateCameraAndLayers(true, std::nullopt, std::nullopt, {0.0, 0.0}, SceneObjectKind::kNull);
    UpdateParamsUI();
    return true;
  }
  if (index != kShotTypeParam) return false;
  // Stays 0, the slider's default, unless a solved camera supplies an angle, so choosing another
  // shot type also resets the slider.
  double angle = 0.0;
  VistrelState* state = GetVistrelState();
  if (state != nullptr && GetParams() != nullptr) {
    const std::optional<std::int32_t> status = state->GetSolveStatus();
    qel::analysis::effect::CurrentFrame frame;
    GetCurrentFrame(frame, false);
    if (status && (*status == kSolverRunning || *status == kSolverSolved) && frame.has_frame &&
        GetParams()[kShotTypeParam]->u.popup.value == kSpecifyAngleOfView) {
      const boost::shared_ptr<CameraTransformMap> cameras = state->GetCameras();
      // The first camera stands for the whole shot: focal length 960 on a 1920-wide layer with
      // square pixels puts 90 degrees in the slider.
      if (cameras && !cameras->empty()) angle = GetAngleOfView(cameras->begin()->second.focalLength);
      if (!std::isfinite(angle)) angle = 0.0;  // a saved camera without a usable focal length
    }
  }
  if (GetParams() != nullptr) {
    LF_ParamDef* view = GetParams()[kAngleOfViewParam];
    view->u.slider.value = angle;
    // Marks the value as changed by the effect; writing the number alone does not tell the host.
    view->head.change_flags = LF_ChangeFlag_CHANGED_VALUE;
  }
  return true;
}

}  // namespace vistrel
