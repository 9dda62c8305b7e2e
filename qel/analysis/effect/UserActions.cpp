// The framework's buttons and settings as the user changes them, and the
// update of the parameter interface that follows the job.
#include <cstring>
#include <string>

#include "lumora/LF_Constants.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/PickFileAndSaveTracks.h"
#include "qel/effect/Localization.h"
#include "qel/effect/ProfileTrace.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

// Passes a definition to the host for display; an error from the host is thrown to the caller.
void SendParamUI(const LF_InData* in, LF_OutData* out, std::int32_t index, const LF_ParamDef& def) {
  qel::effect::SuiteScoper<LF_ParamUtilsSuite3> suite(in, LF_PARAMUTILSSUITE3_NAME, LF_PARAMUTILSSUITE3_VERSION, out);
  qel::effect::ThrowIfError(suite->update_param_ui(in->effect_ref, index, &def));
}

}  // namespace

// Returns true for the analyze, detailed, cancel and save controls, and false for other
// parameters, a missing extra or a one by one layer.
bool AnalysisEffect::ParamChanged(void* extra) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (extra == nullptr) return false;
  const std::int32_t index = static_cast<const LF_UserChangedParamExtra*>(extra)->param_index;
  std::int32_t id = GetParamId(index);
  // A parameter without an id of its own is matched by its index.
  if (id == -1) id = index;
  // Runs ahead of the layer size test, so the job input is fetched even when the next line then
  // gives up.
  if (id == kAnalyzeButton) AnalyzerServer::GetJobInputFromLayer(in, out, false);
  if (IsOneByOneLayer()) return false;
  switch (id) {
    case kAnalyzeButton:
    case kDetailedAnalysis:
      UserRestart();
      return true;
    case kCancelButton:
      CancelAnalysis(GetAnalysisState(), true);
      UpdateParamsUI();
      return true;
    case kSaveTrkButton: {
      AnalysisState* state = GetAnalysisState();
      // With no analyzed frames the file dialog is skipped, but the button is still enabled again
      // below.
      if (state != nullptr && state->GetFrameCount() != 0) PickFileAndSaveTracks(state);
      const std::int32_t button = GetParamIndex(kSaveTrkButton);
      if (GetParams() == nullptr || button < 0) return true;
      // The flag is changed on a copy, which goes to the host; the entry in the parameter array
      // stays as it is.
      LF_ParamDef def = *GetParams()[button];
      def.ui_flags &= ~LF_ParamUI_DISABLED;
      SendParamUI(in, out, button, def);
      return true;
    }
    default:
      UpdateParamsUI();
      return false;
  }
}

// Switches the buttons to the running state first, then tells the host, fetches the job input and
// restarts. On an exception the buttons are switched back, and the error travels on only if the
// output flags ask for an error message; otherwise it ends here.
void AnalysisEffect::UserRestart() {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  // A restart from any other command keeps the user's deleted points.
  if (GetCommand() == LF_Command_USER_CHANGED_PARAM) ClearDeletedTrackPoints();
  UpdateStartStopButtonEnablement(false, true, nullptr, false);
  bool restarting = false;
  try {
    {
      qel::effect::SuiteScoper<AnalysisHostSuite2> suite(in, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION,
                                                         out);
      qel::effect::ThrowIfError(suite->user_restart(in->effect_ref));
    }
    AnalyzerServer::GetJobInputFromLayer(in, out, false);
    // Set directly before the restart, so that AnalysisStartFailed is called only when
    // RestartAnalysis itself threw, not when the host call or the job input failed.
    restarting = true;
    RestartAnalysis();
  } catch (...) {
    UpdateStartStopButtonEnablement(true, false, nullptr, false);
    if (restarting) AnalysisStartFailed();
    if ((out->out_flags & LF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0) throw;
  }
}

// Stops a solve first, then collects the selector and tracker settings from the parameters and
// hands them to the state. Without a state nothing is started, though the profile entry is still
// written.
void AnalysisEffect::StartAnalysis() {
  StopSolve();
  solvix::tracking::lk_selector_parameters_t selector{};
  TrackerParameters tracker;
  GetFeatureSelectorParams(selector);
  GetTrackerParams(tracker);
  const bool detailed = GetBoolParam(kDetailedAnalysis);
  qel::effect::WriteProfileData(GetInData(), GetOutData(), "Analysis Started");
  if (AnalysisState* state = GetAnalysisState()) state->StartAnalysis(GetInData(), GetOutData(), selector, tracker, detailed);
}

void AnalysisEffect::ClearDeletedTrackPoints() {
  const std::int32_t index = GetParamIndex(kDeletedTrackPoints);
  if (index == -1 || GetParams() == nullptr) return;
  LF_ParamDef* def = GetParams()[index];
  const ScopedHandleLock lock(GetInData(), def->u.arbitrary.value);
  if (lock.Data() == nullptr) return;
  // The handle's memory holds a pointer to the value, hence the double indirection.
  DeletedTrackPoints* value = *static_cast<DeletedTrackPoints**>(lock.Data());
  // An already empty value is left unflagged, so the host is not told of a change that did not
  // happen.
  if (value == nullptr || *value == DeletedTrackPoints()) return;
  *value = DeletedTrackPoints();
  def->head.change_flags = LF_ChangeFlag_CHANGED_VALUE;
}

// Chooses the button labels from the job: no job refreshes the start button, a waiting job shows
// the initializing text, a running one its progress. In any other state the buttons are left as
// they are.
void AnalysisEffect::UpdateParamsUI() {
  if (GetParams() == nullptr) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr || !state->GetJob()) {
    RefreshStartStopButtons(nullptr, true);
    return;
  }
  const boost::shared_ptr<Analyzer> job = state->GetJob();
  std::int32_t job_state = kJobStateWaiting;
  // The status is asked for only once the job is past the created stage; until then it counts as
  // waiting.
  if (job->GetJobStage() > kJobCreated) job_state = job->GetJobStatus(in, out, true).jobState;
  if (job_state == kJobStateWaiting) {
    const teskcore::utility::UTF16String text =
        qel::effect::LocalizeString("$$$/qel/analysis/parameter/name/CancelButtonInitializing=Initializing...");
    char label[256] = {};
    {
      qel::effect::SuiteScoper<LF_QXPrivateEffectSuite5> suite(in, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                               LF_QXPRIVATEEFFECTSUITE5_VERSION, out);
      qel::effect::ThrowIfError(
          suite->utf16_to_host_text(reinterpret_cast<const uint16_t*>(text.c_str()), sizeof label, label));
      // Ends the label even if the conversion filled all 256 bytes.
      label[sizeof label - 1] = '\0';
    }
    UpdateStartStopButtonEnablement(false, true, label, false);
    state->MarkStartTime();
  } else if (job_state == kJobStateRunning || (job_state >= 2 && job->GetJobStage() == kJobRunning)) {
    const std::string progress = state->GetProgressText(in, out);
    UpdateStartStopButtonEnablement(false, true, progress.c_str(), false);
  }
}

// Start is offered only when the analysis is not current; cancel is off either way.
void AnalysisEffect::RefreshStartStopButtons(const char* cancel_label, bool force) {
  UpdateStartStopButtonEnablement(!IsAnalysisCurrent(GetAnalysisState()), false, cancel_label, force);
}

// Changes a copy of the definition and sends that. A key without an index is used as the index
// itself, and a null name keeps the present label.
void AnalysisEffect::SetParamEnabled(std::int32_t key, bool enabled, const char* name) {
  std::int32_t index = GetParamIndex(key);
  if (index == -1) index = key;
  if (GetParams() == nullptr || index < 0) return;
  LF_ParamDef def = *GetParams()[index];
  if (enabled) {
    def.ui_flags &= ~LF_ParamUI_DISABLED;
  } else {
    def.ui_flags |= LF_ParamUI_DISABLED;
  }
  if (name != nullptr) {
    // Cut to one less than the field's size, because the copy below has no length limit and needs
    // room for the terminator.
    const std::string cut = std::string(name).substr(0, sizeof def.name - 1);
    GetInData()->utils->ansi_strcpy(def.name, cut.c_str());
  }
  SendParamUI(GetInData(), GetOutData(), index, def);
}

}  // namespace qel::analysis::effect
