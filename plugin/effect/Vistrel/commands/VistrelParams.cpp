// The tracker's parameter table, the maps between indices and framework ids,
// the defaults, the typed getters and the two result labels.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "lumora/suites/EffectSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/StringTable.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/src/MessageFormat.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/config/Localizer.h"

namespace vistrel {
namespace {

namespace fw = qel::analysis::effect;

// Add a tuning parameter and the bounds 23 and 46 in FrameworkIdAt, the range test in
// GetParamIndex and the group end at 47 all have to move together.
constexpr std::int32_t kIndexOfFirstTuningParam = 23;  // -9997 ... -9974 at 23 ... 46
// Added to a tuning id it gives the index, subtracted from an index it gives the id: 23 - 10020 =
// -9997, and -9997 + 10020 = 23.
constexpr std::int32_t kTuningIdToIndex = 10020;
constexpr std::int32_t kIndexOfFirstAutoDeleteParam = 56;  // -9968 ... -9965 at 56 ... 59

// The framework id added at `index`, the deleted points' included; 0 for a
// tracker parameter.
std::int32_t FrameworkIdAt(std::int32_t index) {
  // GetParamIndex holds the same pairs the other way round, so a change here needs its twin there.
  // The two runs of consecutive ids are computed below instead of listed.
  switch (index) {
    case 1: return fw::kAnalyzeButton;
    case 2: return fw::kCancelButton;
    case 16: return fw::kDetailedAnalysis;
    case 17: return fw::kAutoDelete;
    case kDeletedPointsParam: return fw::kDeletedTrackPoints;
    case 51: return fw::kPrekillShorterThan;
    case 52: return fw::kSaveTrkButton;
    default: break;
  }
  if (index >= kIndexOfFirstTuningParam && index <= 46) return index - kTuningIdToIndex;
  // The ids rise with the index, so index 58 gives kShowAutoDeleted + 2.
  if (index >= kIndexOfFirstAutoDeleteParam && index <= 59) return fw::kShowAutoDeleted + (index - kIndexOfFirstAutoDeleteParam);
  return 0;
}

// Cuts the name to one byte less than the field holds, so that the terminator still fits however
// long a translation is.
void SetName(const LF_InData* in, LF_ParamDef& def, const std::string& name) {
  const std::string cut = name.substr(0, sizeof def.name - 1);
  in->utils->ansi_strcpy(def.name, cut.c_str());
}

// Filled by position at the calls: {0, 10000, 1, 200, 1, 1} accepts 0 to 10000, shows a slider
// from 1 to 200, and has precision 1 and display flags 1.
struct Slider {
  float valid_min, valid_max, slider_min, slider_max;
  std::int16_t precision;
  std::int16_t display_flags;
};

// The one value serves as both the starting value and the default, the latter narrowed to float.
// Fields not set here keep what the caller put in `def`, so it must come in zeroed.
void MakeSlider(LF_ParamDef& def, const Slider& slider, double value) {
  def.param_type = LF_Param_FLOAT_SLIDER;
  LF_FloatSliderDef& fs = def.u.slider;
  fs.value = value;
  fs.valid_min = slider.valid_min;
  fs.valid_max = slider.valid_max;
  fs.slider_min = slider.slider_min;
  fs.slider_max = slider.slider_max;
  fs.default_value = static_cast<float>(value);
  fs.precision = slider.precision;
  fs.display_flags = slider.display_flags;
  fs.curve_tolerance = 0.05f;
}

// Only the pointer to `names` is stored, so the string must outlive the use of `def`; a temporary
// passed here would leave it dangling. `choices` has to equal the number of entries between the
// bars.
void MakePopup(LF_ParamDef& def, std::int16_t choices, std::int16_t value, const std::string& names) {
  def.param_type = LF_Param_POPUP;
  def.u.popup.value = value;
  def.u.popup.num_choices = choices;
  def.u.popup.default_value = value;
  def.u.popup.names = names.c_str();
}

// Sets no value and no default: both stay as the caller's `def{}` left them. The label is a
// literal, so its pointer stays valid.
void MakeCheckbox(LF_ParamDef& def) {
  def.param_type = LF_Param_CHECKBOX;
  def.u.checkbox.label = "";
}

}  // namespace

// Parameters with a framework id go to the base class; the tracker's own are described in a local
// definition and handed to the host. The host gets -1 and not `index`, so the calls have to be
// made in index order for the numbers used elsewhere to fit. Each `head.id` is a number apart from
// the index.
std::int32_t VistrelEffect::AddParam(std::int32_t index) {
  // The input layer is not added here, and 0 reports that as success.
  if (index == kInputLayerParam) return 0;
  if (const std::int32_t id = FrameworkIdAt(index); id != 0) return AnalysisEffect::AddParam(id);
  LF_InData* in = GetInData();
  const PrivateEffectSuite suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, GetOutData());
  LF_ParamDef def{};
  std::string text;  // popup choices or a button label, alive for the call
  switch (index) {
    case kShotTypeParam:
      def.head.id = 403;
      def.flags = 0x142;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/CameraTypePopupName=Shot Type"));
      text = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/CameraTypePopup=Fixed Angle of View|Variable Zoom|(-|"
                             "Specify Angle of View");
      // The separator "(-" counts as an entry, which makes four. A translation has to keep the
      // same entries in the same order, since code compares the chosen number and not its text.
      MakePopup(def, 4, 1, text);
      break;
    case kAngleOfViewParam:
      def.head.id = 414;
      def.flags = 0x122;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/KnownHorizAngleOfViewParamName=Horizontal "
                                       "Angle of View"));
      // The default 0 is no usable angle; GetKnownFocalLength raises it to 1 degree. ParamChanged
      // fills in a solved angle when the user picks kSpecifyAngleOfView.
      MakeSlider(def, {0, 180, 0, 180, 1, 0}, 0.0);
      break;
    case kShowTrackPointsParam:
      def.head.id = 405;
      def.flags = 0x102;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/DisplayTypePopupName=Show Track Points"));
      text = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/DisplayTypePopup=2D Source|3D Solved");
      MakePopup(def, 2, kShow3DSolved, text);
      break;
    case kRenderTrackPointsParam:
      def.head.id = 406;
      def.flags = 0x142;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/RenderTrackPointsCheckbox=Render Track Points"));
      MakeCheckbox(def);
      break;
    case kTrackPointSizeParam:
      def.head.id = 407;
      def.flags = 0x140;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/RenderTrackPointsSize=Track Point Size"));
      // A percentage: GetTrackPointSizeFraction turns the default 100 into a factor of 1.0.
      MakeSlider(def, {0, 10000, 1, 200, 1, 1}, 100.0);
      break;
    case kTargetSizeParam:
      def.head.id = 409;
      def.flags = 0x140;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/TargetSize=Target Size"));
      MakeSlider(def, {0, 10000, 1, 200, 1, 1}, 100.0);
      break;
    case kCreateCameraParam:
      def.head.id = 400;
      def.flags = 0x140;
      // Starts disabled because there is nothing to build a camera from yet; UpdateParamsUI
      // enables it once the current frame is analyzed and the solve has given cameras and points.
      def.ui_flags = LF_ParamUI_DISABLED;
      def.param_type = LF_Param_BUTTON;
      text = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/CreateCameraButton=Create Camera");
      def.u.button.label = text.c_str();
      break;
    case 10:
      def.head.id = 24;
      def.flags = 0x20;
      def.param_type = LF_Param_GROUP_START;
      SetName(in, def, GetStringTableText(in, kAdvancedGroupText));
      break;
    case kSolveMethodParam:
      def.head.id = 410;
      def.flags = 0x102;
      SetName(in, def, LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/SolverModePopupName=Solve Method"));
      text = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/SolverModePopup=Auto Detect|(-|Typical|"
                             "Mostly Flat Scene|Tripod Pan");
      // Five entries with the separator in second place, so "Typical" is the third entry and not
      // the second.
      MakePopup(def, 5, kAutoDetect, text);
      break;
    case kMethodLabelParam:
    case kErrorLabelParam:
      def.head.id = index == kMethodLabelParam ? 313 : 311;
      def.flags = 0x20;
      def.param_type = LF_Param_GROUP_START;
      // These two groups exist for their headings, which show results. They start with the "none"
      // texts, and UpdateParamsUI later overwrites the name with GetSolveMethodLabel or
      // GetAverageErrorLabel.
      SetName(in, def, GetStringTableText(in, index == kMethodLabelParam ? kMethodUsedNone : kAverageErrorNone));
      break;
    case 13:
    case 15:
      // Each end closes the label group just before it: id 314 belongs to the method label's 313,
      // and 312 to the error label's 311.
      def.head.id = index == 13 ? 314 : 312;
      def.param_type = LF_Param_GROUP_END;
      break;
    case kHideWarningBannerParam:
      def.head.id = 26;
      def.flags = 0x102;
      SetName(in, def, GetStringTableText(in, kHideWarningBannerText));
      MakeCheckbox(def);
      break;
    case 19:
      def.head.id = 25;
      def.param_type = LF_Param_GROUP_END;
      break;
    case 21:
    case 22:
      def.head.id = index == 21 ? 100 : 101;
      def.flags = 0x20;
      def.param_type = LF_Param_GROUP_START;
      SetName(in, def, index == 21 ? "Experimental" : "Trackers");
      break;
    case 47:
    case kLastExperimentalParam:
      // Groups nest, so index 47 closes "Trackers", opened at 22, with the tuning parameters 23 to
      // 46 inside it. The last experimental index closes "Experimental", opened at 21.
      def.head.id = index == 47 ? 200 : 300;
      def.param_type = LF_Param_GROUP_END;
      break;
    case kOptMaxIterationsParam:
    case kOptKeyframeMaxIterationsParam:
      def.head.id = index == kOptMaxIterationsParam ? 417 : 418;
      def.flags = 0x140;
      SetName(in, def, index == kOptMaxIterationsParam ? "Opt. Max Iterations" : "Opt. Keyframe Max Iterations");
      // The default comes from GetDefaultParamValue, so the table and that function cannot drift
      // apart: 0 for the first of the two and 1 for the keyframe one.
      MakeSlider(def, {0, 16, 0, 8, 0, 0}, GetDefaultParamValue(index));
      break;
    case kOptKeyframeSizeParam:
      def.head.id = 419;
      def.flags = 0x140;
      SetName(in, def, "Opt. Keyframe Size");
      MakeSlider(def, {0, 999999, 0, 200, 0, 0}, GetDefaultParamValue(index));
      break;
    case kRenderAsSurfelsParam:
    case kUseCompCameraForSurfelsParam:
      def.head.id = index == kRenderAsSurfelsParam ? 411 : 412;
      def.flags = 0x142;
      SetName(in, def, index == kRenderAsSurfelsParam ? "Render As Surfels" : "Use Comp Camera For Surfels");
      // No default is passed, so an entry in GetDefaultParamValue other than its present 0 would
      // not reach these boxes.
      MakeCheckbox(def);
      break;
    case kSurfelRadiusParam:
      def.head.id = 413;
      def.flags = 0x140;
      SetName(in, def, "Surfel Radius");
      MakeSlider(def, {0, 1024, 0, 64, 1, 0}, GetDefaultParamValue(index));
      break;
    default:
      // An index without a case adds nothing and still counts as success.
      return 0;
  }
  // `def` may point into `text`, so this call has to stay inside the scope of both.
  return in->host.add_param(in->effect_ref, -1, &def);
}

// Both ends count, the closing group end included.
bool VistrelEffect::IsExperimentalParam(std::int32_t index) {
  return index >= kFirstExperimentalParam && index <= kLastExperimentalParam;
}

// The inverse of FrameworkIdAt. It returns -1 for an id it does not know, so callers must test the
// result before using it as an index.
std::int32_t VistrelEffect::GetParamIndex(std::int32_t id) {
  switch (id) {
    case fw::kAnalyzeButton: return 1;
    case fw::kCancelButton: return 2;
    case fw::kDetailedAnalysis: return 16;
    case fw::kPrekillShorterThan: return 51;
    case fw::kSaveTrkButton: return 52;
    case fw::kDeletedTrackPoints: return kDeletedPointsParam;
    case fw::kAutoDelete: return 17;
    default: break;
  }
  // With -9990 this gives 30, and FrameworkIdAt(30) leads back to -9990.
  if (id >= fw::kMaxCount && id <= fw::kTolerancePrimaryColor) return id + kTuningIdToIndex;
  if (id >= fw::kShowAutoDeleted && id <= fw::kAutoDeleteHeadingTolerance) {
    return kIndexOfFirstAutoDeleteParam + (id - fw::kShowAutoDeleted);
  }
  return -1;
}

// Turns FrameworkIdAt's 0 into -1. The deleted points are one-way: GetParamIndex finds their index
// from the id, but this function gives no id for that index, although AddParam does use one.
std::int32_t VistrelEffect::GetParamId(std::int32_t index) {
  if (index == kDeletedPointsParam) return -1;  // found by id only
  const std::int32_t id = FrameworkIdAt(index);
  return id != 0 ? id : -1;
}

// Takes either an index (zero or above) or a framework id (negative). The switch is tried first,
// so its entries win over the base class for an index that also has a framework id.
float VistrelEffect::GetDefaultParamValue(std::int32_t value) {
  switch (value) {
    case kOptMaxIterationsParam:
    case kRenderAsSurfelsParam:
    case kUseCompCameraForSurfelsParam:
    case kShowAutoDeletedParam:
      return 0.0f;
    case kOptKeyframeMaxIterationsParam: return 1.0f;
    case kOptKeyframeSizeParam: return 100.0f;
    case kSurfelRadiusParam: return 10.0f;
    default: break;
  }
  if (value >= 0) {
    const std::int32_t id = GetParamId(value);
    // Index 30 becomes id -9990 and asks the base class. An index without an id, the deleted
    // points among them, has the default 0.
    return id == -1 ? 0.0f : AnalysisEffect::GetDefaultParamValue(id);
  }
  return AnalysisEffect::GetDefaultParamValue(value);
}

std::int32_t VistrelEffect::GetShotType() { return GetPopupParam(kShotTypeParam); }
std::int32_t VistrelEffect::GetSolveMethod() { return GetPopupParam(kSolveMethodParam); }
std::int32_t VistrelEffect::GetOptMaxIterations() { return GetIntParam(kOptMaxIterationsParam); }
std::int32_t VistrelEffect::GetOptKeyframeMaxIterations() { return GetIntParam(kOptKeyframeMaxIterationsParam); }
std::int32_t VistrelEffect::GetOptKeyframeSize() { return GetIntParam(kOptKeyframeSizeParam); }
bool VistrelEffect::GetRenderAsSurfels() { return GetBoolParam(kRenderAsSurfelsParam); }
bool VistrelEffect::GetUseCompCameraForSurfels() { return GetBoolParam(kUseCompCameraForSurfelsParam); }
double VistrelEffect::GetSurfelRadius() { return GetFloatParam(kSurfelRadiusParam); }
// Percent to factor: 150 gives 1.5.
double VistrelEffect::GetTrackPointSizeFraction() { return GetFloatParam(kTrackPointSizeParam) * 0.01; }
bool VistrelEffect::IsWarningBannerHidden() { return GetBoolParam(kHideWarningBannerParam); }

// The focal length in pixels that makes the layer's width span the entered angle. It is passed to
// StartSolve and compared later in InvalidateSolveIfSettingsChanged.
double VistrelEffect::GetKnownFocalLength() {
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);
  const double aspect = qel::effect::GetPixelAspectScale(GetInData());
  // An angle of 180 degrees would give a focal length of almost nothing; one
  // that is no number counts as the smallest, as the default 0 does, so that
  // the known focal length always compares equal to itself.
  double angle = GetFloatParam(kAngleOfViewParam);
  // The finite test comes first because clamp would let a NaN through.
  angle = std::isfinite(angle) ? std::clamp(angle, 1.0, 179.0) : 1.0;
  // Dividing by 360 and not 180 halves the angle while turning it into radians. A width of 1920
  // with square pixels and 90 degrees gives 960 / tan(45 degrees) = 960.
  return width * aspect * 0.5 / std::tan(angle * std::numbers::pi / 360.0);
}

// The inverse of GetKnownFocalLength without its clamp: width 1920 and focal length 960 give 90
// degrees. A focal length that is NaN comes out as NaN, which ParamChanged catches.
double VistrelEffect::GetAngleOfView(double focal_length) {
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);
  const double aspect = qel::effect::GetPixelAspectScale(GetInData());
  return std::atan(width * aspect * 0.5 / focal_length) / (std::numbers::pi / 360.0);
}

std::string VistrelEffect::GetAverageErrorLabel() {
  const LF_InData* in = GetInData();
  VistrelState* state = GetVistrelState();
  // A negative error counts as no result, so the label then reads as it does before a solve.
  if (state != nullptr && state->GetSolveStatus() == kSolverSolved && state->GetAverageReprojectionError() >= 0.0) {
    // The conversion letter has to agree with the argument given to FormatHostText: "f" for the
    // double here, "s" for the C string in GetSolveMethodLabel.
    const std::string format = qel::analysis::ChooseFormat(GetStringTableText(in, kAverageErrorFormat),
                                                           StringTableKey(kAverageErrorFormat), "f");
    return FormatHostText(in, format, state->GetAverageReprojectionError());
  }
  return GetStringTableText(in, kAverageErrorNone);
}

std::string VistrelEffect::GetSolveMethodLabel() {
  const LF_InData* in = GetInData();
  VistrelState* state = GetVistrelState();
  // Stays null without a state, without a finished solve and for a method outside the three cases,
  // so one test below covers them all.
  const char* key = nullptr;
  if (state != nullptr && state->GetSolveStatus() == kSolverSolved) {
    switch (state->GetSolveMethodUsed()) {
      case kTypical: key = "$$$/qel/analysis/parameter/name/SolverModePopupItem1=Typical"; break;
      case kMostlyFlatScene: key = "$$$/qel/analysis/parameter/name/SolverModePopupItem2=Mostly Flat Scene"; break;
      case kTripodPan: key = "$$$/qel/analysis/parameter/name/SolverModePopupItem3=Tripod Pan"; break;
      default: break;
    }
  }
  if (key == nullptr) return GetStringTableText(in, kMethodUsedNone);
  std::string method;
  {
    // The inner scope ends the suite's life before the format is fetched; only the copied name is
    // kept.
    const PrivateEffectSuite suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, GetOutData());
    method = LocalizedHostText(suite, key);
  }
  const std::string format = qel::analysis::ChooseFormat(GetStringTableText(in, kMethodUsedFormat),
                                                         StringTableKey(kMethodUsedFormat), "s");
  return FormatHostText(in, format, method.c_str());
}

}  // namespace vistrel
