// The base of every analysis effect: the framework's own parameters, the
// sequence data holding the analysis state, the deleted-points parameter,
// frame arithmetic, and the status texts, colours and start/stop buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/rational.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Records.h"
#include "qel/analysis/effect/BannerImageCache.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/analysis/effect/ScreenPoint.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/AsyncGuidRequest.h"
#include "qel/analysis/records/JobRecords.h"
#include "qel/effect/GenericEffect.h"
#include "teskui/pennix/Pennix.h"
#include "teskui/ui/PointerEvent.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::analysis::effect {

using RationalTime = boost::rational<std::int64_t>;

// Framework parameter ids.
enum FrameworkParam : std::int32_t {
  kAnalyzeButton = -10000,
  kCancelButton = -9999,
  kDetailedAnalysis = -9998,
  kMaxCount = -9997,
  kPresmoothing = -9996,
  kPresmoothFactor = -9995,
  kEigenRatioThreshold = -9994,
  kSelectorRadiusX = -9993,
  kSelectorRadiusY = -9992,
  kBorderWidth = -9991,
  kMinEig = -9990,
  kMaxEig = -9989,
  kThreshold = -9988,
  kMinSpacing = -9987,
  kPyramidalLevels = -9986,
  kTrackerRadiusX = -9985,
  kTrackerRadiusY = -9984,
  kMaxIterations = -9983,
  kToleranceTranslation = -9982,
  kColorCorrectionTranslation = -9981,
  kAffineVerification = -9980,
  kToleranceAffine = -9979,
  kToleranceColorLambda = -9978,
  kToleranceColorDelta = -9977,
  kColorCorrectionAffine = -9976,
  kToleranceMinCorrelation = -9975,
  kTolerancePrimaryColor = -9974,
  kPrekillShorterThan = -9973,
  kSaveTrkButton = -9972,
  kAnalysisStatusCounter = -9971,
  kDeletedTrackPoints = -9970,
  kAutoDelete = -9969,
  kShowAutoDeleted = -9968,
  kAutoDeleteRadius = -9967,
  kAutoDeleteRadiusDecay = -9966,
  kAutoDeleteHeadingTolerance = -9965,
};
inline constexpr std::int32_t kFirstFrameworkParam = -10000;
inline constexpr std::int32_t kLastFrameworkParam = -9965;
// Registration id of the deleted-points parameter.
inline constexpr std::int16_t kDeletedTrackPointsHostId = 305;

class AnalysisUIContext;
class AnalysisUIData;
class AnalysisUIInvalidator;

struct CurrentFrame {
  bool has_frame = false;
  std::int32_t frame = 0;
};

struct StatusRecord {
  std::int32_t code = 0;
  teskcore::utility::UTF16String detail;
};

struct RGBAColor {
  float red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

class AnalysisEffect : public qel::effect::GenericEffect {
 public:
  using GenericEffect::GenericEffect;

  // --- Supplied by the concrete effect.
  // The state the sequence data holds; none without one.
  virtual AnalysisState* GetAnalysisState() = 0;
  // Framework id to the effect's index; -1 for an id it does not use or a
  // value that is no framework id.
  virtual std::int32_t GetParamIndex(std::int32_t id) = 0;
  // Index to framework id; -1 when the index carries none.
  virtual std::int32_t GetParamId(std::int32_t index) = 0;
  virtual bool IsExperimentalParam(std::int32_t index) = 0;
  virtual void RestartAnalysis() = 0;
  virtual void CreateAnalysisState(LF_Handle handle, bool flag) = 0;
  // A new handle of `size` payload bytes, stored as the output record's
  // sequence data.
  virtual void NewSequenceDataHandle(std::uint64_t size) = 0;
  virtual void DeleteAnalysisState(LF_Handle handle) = 0;
  // The 8-bit text shown when an analysis is cancelled.
  virtual std::string GetCancelInfoText() = 0;
  // The banner image cache of the global data and the mutex beside it,
  // made on first use.
  virtual boost::shared_ptr<BannerImageCache> GetBannerImageCache() = 0;
  virtual boost::shared_ptr<boost::mutex> GetBannerImageCacheMutex() = 0;
  // Stops a running solve; the base has none.
  virtual void StopSolve() {}

  // --- Framework parameters.
  // Adds the framework parameter `id`; any other value adds nothing.
  // Returns the host's result.
  std::int32_t AddParam(std::int32_t id) override;
  virtual float GetDefaultParamValue(std::int32_t id);
  // Readers by framework id or index. A hidden experimental parameter reads
  // as its default and is never checked out.
  virtual float GetFloatParam(std::int32_t param);
  virtual std::int32_t GetIntParam(std::int32_t param);
  virtual bool GetBoolParam(std::int32_t param);
  virtual std::int32_t GetPopupParam(std::int32_t param);
  virtual solvix::tracking::lk_selector_parameters_t& GetFeatureSelectorParams(
      solvix::tracking::lk_selector_parameters_t& params);
  virtual TrackerParameters& GetTrackerParams(TrackerParameters& params);
  bool UseDefaultParamValue(std::int32_t index);

  bool GetAutoDeleteEnabled();
  bool GetShowAutoDeleted();
  float GetAutoDeleteRadius();  // pixels
  float GetAutoDeleteHeadingTolerance();  // degrees
  float GetAutoDeleteRadiusDecay();  // factor per frame
  // The ", 0=auto" radius of the selector and tracker, from the layer height.
  std::int64_t GetAutomaticRadius();

  // --- Sequence data and the deleted-points parameter.
  virtual void SetupSequenceData();
  virtual void DisposeSequenceData();
  virtual void DisposeSequenceDataHandle(LF_Handle handle);
  virtual void ReleaseSequenceData();
  virtual void ResetSequenceData(bool flag);
  void ArbitraryCallback() override;
  static void HandleDeletedTrackPointsCallback(const LF_InData* in_data, LF_OutData* out_data,
                                               LF_ArbitraryDataExtra* extra);
  // An 8-byte handle holding a pointer to a new empty value; 4 is thrown
  // when the host gives no handle or no data.
  static void NewDeletedTrackPointsHandle(const LF_InData* in_data, LF_OutData* out_data, void* reference,
                                          LF_ArbitraryH* handle);
  // Frees the value a deleted-points handle holds, then the handle; throws 3
  // when the handle holds no data.
  static void DisposeDeletedTrackPointsHandle(const LF_InData* in_data, LF_ArbitraryH handle);
  ScopedHandleLock CheckoutDeletedTrackPoints(std::shared_ptr<ScParamCheckout>& checkout);
  bool DeletedTrackPointsMatchState(const AnalysisState& state);
  bool IsOneByOneLayer() const;
  // True: flattened state is stored uncompressed.
  bool ChooseDataCompression();
  // Stops the held job, showing the cancel text when asked.
  virtual void CancelAnalysis(AnalysisState* state, bool show_text);

  // --- The analysis poll, restart check, job step and render wait.
  void IdlePoll() override { PollAnalysis(false); }
  // True when the analysis stage had work in hand.
  virtual bool PollAnalysis(bool blocking);
  bool CheckAnalysisRestart(AnalysisState* state, bool blocking);
  bool IsAnalysisCurrent(AnalysisState* state);
  virtual void UpdateAnalysisProgress(AnalysisState* state);
  virtual std::int32_t SetAnalysisIdle(AnalysisState* state, LF_OutData* out_data);
  virtual bool IsAnalysisBusy();
  virtual void BeginSolve() {}
  void Render() override { WaitForAnalysis(); }
  void SmartPreRender() override { WaitForAnalysis(); }
  void SmartRender() override { WaitForAnalysis(); }
  void WaitForAnalysis();

  // --- User actions and the parameter interface.
  void UserChangedParam() override { ParamChanged(GetExtra()); }
  // True when the framework handled the parameter.
  virtual bool ParamChanged(void* extra);
  void UpdateParamsUI() override;
  void StartAnalysis();
  void ClearDeletedTrackPoints();
  void RefreshStartStopButtons(const char* cancel_label, bool force);
  // `name` (may be none) is cut to 31 characters.
  void SetParamEnabled(std::int32_t key, bool enabled, const char* name);
  virtual void AnalysisStartFailed() {}
  // Notifications for an effect that keeps a record of its use; the base
  // keeps none. `category` and `action` name a user action; `reason` is the
  // effect's own code for what changed the analysis state.
  virtual void LogUserEvent(const std::string& /*category*/, const std::string& /*action*/) {}
  virtual void AnalysisFinished() {}
  virtual void AnalysisStateChanged(std::int32_t /*reason*/) {}

  // --- Frames and rational time.
  // The sample duration of a job input.
  static RationalTime GetFrameRate(const JobInputParameters& input);
  CurrentFrame& GetCurrentFrame(CurrentFrame& result, bool clamp);
  // Throws boost::bad_rational for a frame before the first analysed one.
  static RationalTime TimeFromFrame(const AnalysisState& state, std::int64_t frame);
  virtual bool HasTrackPointsAtCurrentFrame();
  virtual bool IsCurrentFrameAnalyzed();

  // --- Status.
  virtual std::int32_t GetAnalysisStatus(std::int32_t frame);
  virtual teskcore::utility::UTF16String GetStatusMessage(StatusRecord record);
  virtual bool IsErrorStatus(std::int32_t code);
  virtual bool ShouldRenderTrackPoints() { return false; }
  virtual bool IsAnalyzedStatus(std::int32_t code);
  virtual void GetStatusColors(std::int32_t code, RGBAColor* first, RGBAColor* second);
  virtual std::string UpdateTrackedFrameRangeLabel();
  virtual bool RelaxFootageChecks() { return false; }
  // Whether the status banner is hidden; the base always shows it.
  virtual bool IsWarningBannerHidden() { return false; }
  // The factor of the track points' drawn size; the base draws them at 1.
  virtual double GetTrackPointSizeFraction() { return 1.0; }
  // Sends both buttons' enablement and names unless nothing changed since
  // the last update (or `force`). `cancel_label` may be none.
  void UpdateStartStopButtonEnablement(bool analyze_enabled, bool cancel_enabled, const char* cancel_label,
                                       bool force);

  // --- The overlay over the composition panel. The hooks' defaults are the
  // analysis effect's; the tracker overrides them.
  // A snapshot of the current frame; none for an effect that makes none.
  virtual std::shared_ptr<AnalysisUIData> CreateUIData();
  virtual std::unique_ptr<AnalysisUIContext> CreateUIContext();
  virtual std::shared_ptr<AnalysisUIInvalidator> CreateUIInvalidator();
  // Selection by a click at the event's pointer position. `flag` is 1 at the
  // end of a drag that never moved, else 0; `toggled`, when given, tells
  // whether the toggle modifier was held over a hover.
  virtual void SelectPointsAtPointer(const teskui::ui::PointerEvent& event, std::int32_t flag, bool* toggled);
  virtual bool IsOverlayActive() { return true; }
  virtual bool IsHoverSuspended() { return false; }
  // The points that define the target; none.
  virtual ScreenPointsP GetTargetPoints() { return nullptr; }
  // A group to hover when no point is near the pointer; none.
  virtual bool FindHoverGroup(ScalePair scale, PointF pointer, const ScreenPointVector& sorted,
                              ScreenPointVector& group);
  // After a hover change, with the target points taken before it.
  virtual void HoverChanged(ScalePair scale, ScreenPointsP previous_target);
  virtual bool IsPointInSelection(PointF point, ScreenPointsP polygon);
  virtual bool IsPointInTarget(PointF point, ScreenPointsP polygon);
  virtual bool IsPointerNearTarget(PointF point);
  // Shows the context menu; true when it handled the click.
  virtual bool DoContextMenu(void* panel, const teskui::ui::MouseEvent& event);
  // Records the selected points as deleted (and, with auto-delete on, the
  // tracks that continue them), applies the value to the state and redraws.
  virtual void DeleteSelectedTrackPoints();

  void NewContext() override;
  void CloseContext() override;
  void DoClick() override;
  void Drag() override { DoRubberBandDrag(); }
  void AdjustCursor() override;
  void KeyDown() override;
  void MouseExited() override;
  // One drag event of a press: the lasso grows and the band follows it; the
  // release stores the selection.
  void DoRubberBandDrag();

  // The record of the current panel event; none outside command 15.
  LF_EventExtra* GetEvent() const;
  // The context stored with the event's panel context; none without one.
  AnalysisUIContext* GetUIContext() const;
  // The host's current panel tool ("QX Plugin Helper Suite").
  std::int32_t GetCurrentTool();

  // --- Banners.
  // Draws `message` as a red banner across the layer's area of the panel,
  // during the panel's draw event; nothing when the area is empty.
  void DrawStatusBanner(teskui::pennix::Pennix* pennix, const teskcore::utility::UTF16String& message);
  // The text image of a status message, drawn once per code and message.
  boost::shared_ptr<qel::effect::World8> GetBannerImage(std::int32_t code,
                                                        const teskcore::utility::UTF16String& message);

 private:
  // The frame of the command's current time; {false, 0} without analysed
  // frames.
  CurrentFrame FrameOfCurrentTime(bool clamp);
  void UpdateButton(std::int32_t id, bool enabled, const std::string& name);
  // Stores an answered identity and runs the restart check, or sets the
  // state idle when the answer failed.
  bool TakeIdentity(AnalysisState* state, const AsyncGuidRequest& request, bool blocking);
  void StartHeldJob(AnalysisState* state);
  void FinishJob(AnalysisState* state, std::int32_t job_state);
  // What FinishJob keeps of a job that ended: its tracks and the solve they
  // start, or the note of a cancel.
  void FinishJobResults(AnalysisState* state, const boost::shared_ptr<Analyzer>& job, std::int32_t job_state);
  void UserRestart();
  template <class T, class Read>
  T ReadParam(std::int32_t param, Read read);
};

}  // namespace qel::analysis::effect
