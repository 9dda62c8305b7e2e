// The definitions of the 36 framework parameters.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/Localization.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

// `id` is what the effect's code uses, `host_id` is what the host gets in the definition's head;
// the two numberings are independent. In each row the slider range lies within the valid range,
// for example 100 to 2000 within 0 to 9999 for the first.
struct SliderRow {
  std::int32_t id;
  std::int32_t host_id;
  const char* name;
  float valid_min, valid_max;
  float slider_min, slider_max;
  std::int16_t precision;
};

// Rows are found by `id`, so their order is free. The array length is written out: one row too
// many does not compile, while a missing one leaves a zeroed row with a null name.
constexpr std::array<SliderRow, 26> kSliders{{
    {kMaxCount, 102, "Max Count, 0=auto", 0, 9999, 100, 2000, 0},
    {kPresmoothFactor, 111, "Presmoothing Factor", 0.001f, 2, 0.001f, 1, 2},
    {kEigenRatioThreshold, 113, "Eigen Ratio Threshold", 0, 100, 0, 100, 2},
    {kSelectorRadiusX, 104, "Selector X Radius, 0=auto", 0, 200, 1, 50, 0},
    {kSelectorRadiusY, 105, "Selector Y Radius, 0=auto", 0, 200, 1, 50, 0},
    {kBorderWidth, 106, "Border Width to Avoid (pixels)", 1, 2000, 1, 120, 0},
    {kMinEig, 108, "min_eig", 1, 10000, 1, 100, 1},
    {kMaxEig, 109, "max_eig", 1, 10000, 4000, 10000, 1},
    {kThreshold, 107, "Threshold (screens out weak)", 0.001f, 1, 0.01f, 1, 2},
    {kMinSpacing, 103, "Min Spacing (pixels), 0=auto", 0, 200, 0, 50, 0},
    {kPyramidalLevels, 123, "Pyramidal Levels", 1, 10, 1, 10, 0},
    {kTrackerRadiusX, 124, "Tracker X Radius, 0=auto", 0, 50, 1, 30, 0},
    {kTrackerRadiusY, 125, "Tracker Y Radius, 0=auto", 0, 50, 1, 30, 0},
    {kMaxIterations, 120, "Max Iterations", 1, 100, 1, 30, 0},
    {kToleranceTranslation, 121, "Tolerance Translation", 0, 10, 0, 1, 2},
    {kColorCorrectionTranslation, 126, "Color Correction Trans (0,2)", 0, 2, 0, 2, 0},
    {kToleranceAffine, 122, "Tolerance Affine", 0, 10, 0, 1, 2},
    {kToleranceColorLambda, 129, "Tolerance Color Lambda", 0, 10, 0, 1, 2},
    {kToleranceColorDelta, 130, "Tolerance Color Delta", 0, 255, 0, 10, 2},
    {kColorCorrectionAffine, 127, "Color Correction Affine (0,2)", 0, 2, 0, 2, 0},
    {kToleranceMinCorrelation, 131, "Tolerance Min Corr., 0=auto", -1, 1, 0, 1, 2},
    {kTolerancePrimaryColor, 133, "Tolerance Primary Color, 0=off", 0, 255, 0, 64, 2},
    {kPrekillShorterThan, 295, "Prekill tracks shorter than:", 0, 200, 0, 50, 0},
    {kAnalysisStatusCounter, 302, "AnalysisStatusCounter", 0, 2000000000.0f, 0, 2000, 0},
    {kAutoDeleteRadius, 299, "Auto-Delete Radius", 0, 20000, 0, 50, 0},
    {kAutoDeleteRadiusDecay, 298, "Auto-Delete Radius Decay", 0, 100, 0, 95, 0},
}};
// Kept beside the table and tested first by the lookup. With it there are 27 sliders; five
// checkboxes, three buttons and the arbitrary-data parameter bring the total to 36.
constexpr SliderRow kHeadingTolerance{kAutoDeleteHeadingTolerance, 294, "Auto-Delete Heading Tolerance", 0, 180,
                                      0, 90, 0};

// Returns a copy of the row. An empty result is what sends AddParam on to the checkbox table.
std::optional<SliderRow> FindSlider(std::int32_t id) {
  if (id == kHeadingTolerance.id) return kHeadingTolerance;
  for (const SliderRow& row : kSliders) {
    if (row.id == id) return row;
  }
  return std::nullopt;
}

struct CheckboxRow {
  std::int32_t id;
  std::int32_t host_id;
  const char* name;  // a localisation key when it starts with "$$$/"
  std::int32_t flags;
};

// Names with the "$$$/" prefix go through localisation, the others are used as they stand.
constexpr std::array<CheckboxRow, 5> kCheckboxes{{
    {kDetailedAnalysis, 36, "$$$/qel/analysis/parameter/name/DetailedAnalysis=Detailed Analysis", 0x142},
    {kPresmoothing, 110, "Presmoothing", 0x40},
    {kAffineVerification, 128, "Affine Verification", 0x40},
    {kAutoDelete, 306, "$$$/qel/analysis/parameter/name/AutoDelete=Auto-delete Points Across Time", 0x102},
    {kShowAutoDeleted, 307, "$$$/qel/analysis/parameter/name/ShowAutoDelete=Show Auto-deleted points", 0x102},
}};

// A localised key in the host's 8-bit text.
std::string LocalizedHostText(const qel::effect::SuiteScoper<LF_QXPrivateEffectSuite5>& suite, const char* key) {
  const teskcore::utility::UTF16String text = qel::effect::LocalizeString(key);
  char buffer[256] = {};
  qel::effect::ThrowIfError(
      suite->utf16_to_host_text(reinterpret_cast<const uint16_t*>(text.c_str()), sizeof buffer, buffer));
  // Ends the text even when the conversion fills the whole buffer; the return then copies it into
  // a string, so nothing points into the local array.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

void CopyName(const LF_InData* in, LF_ParamDef& def, const std::string& name) {
  // Leaves one byte for the terminator. A longer name is cut by bytes, so the copy cannot run past
  // the fixed field.
  const std::string cut = name.substr(0, sizeof def.name - 1);
  in->utils->ansi_strcpy(def.name, cut.c_str());
}

}  // namespace

// Fills one zeroed definition according to the kind of `id` and adds it with a single host call at
// the end. An id outside the framework range adds nothing and returns 0. The host's own error is
// returned, while a failed text conversion is thrown.
std::int32_t AnalysisEffect::AddParam(std::int32_t id) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  qel::effect::SuiteScoper<LF_QXPrivateEffectSuite5> suite(in, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                           LF_QXPRIVATEEFFECTSUITE5_VERSION, out);
  if (id < kFirstFrameworkParam || id > kLastFrameworkParam) return 0;

  LF_ParamDef def{};
  std::string label;  // must outlive the add-parameter call
  if (id == kAnalyzeButton || id == kCancelButton || id == kSaveTrkButton) {
    def.param_type = LF_Param_BUTTON;
    def.flags = 0x140;
    if (id == kAnalyzeButton) {
      def.head.id = 1;
      label = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/AnalyzeButton=Analyze");
    } else if (id == kCancelButton) {
      def.head.id = 11;
      // The cancel button starts out disabled.
      def.ui_flags = LF_ParamUI_DISABLED;
      label = LocalizedHostText(suite, "$$$/qel/analysis/parameter/name/CancelButton=Cancel");
    } else {
      def.head.id = 290;
      label = "Save TRK file";
    }
    def.u.button.label = label.c_str();
  } else if (id == kDeletedTrackPoints) {
    def.param_type = LF_Param_ARBITRARY_DATA;
    def.head.id = kDeletedTrackPointsHostId;
    def.flags = 0x102;
    def.ui_flags = 0x202;
    def.ui_width = 10;
    def.ui_height = 10;
    CopyName(in, def, "AnalysisDeletedTrackPoints");
    def.u.arbitrary.id = kDeletedTrackPointsHostId;
    // Allocates the default value for this call. From here until the host accepts the definition,
    // this method has to release it.
    NewDeletedTrackPointsHandle(in, out, nullptr, &def.u.arbitrary.default_value);
  } else if (const std::optional<SliderRow> slider = FindSlider(id)) {
    def.param_type = LF_Param_FLOAT_SLIDER;
    def.head.id = slider->host_id;
    CopyName(in, def, slider->name);
    LF_FloatSliderDef& fs = def.u.slider;
    fs.valid_min = slider->valid_min;
    fs.valid_max = slider->valid_max;
    fs.slider_min = slider->slider_min;
    fs.slider_max = slider->slider_max;
    fs.precision = slider->precision;
    fs.curve_tolerance = 0.05f;
    float value = 0.0f;
    // The counter starts at 0 without asking for a default, and carries its own flags in place of
    // the ones the other sliders share.
    if (id == kAnalysisStatusCounter) {
      def.flags = 0x102;
      def.ui_flags = 0x200;
    } else {
      def.flags = 0x40;
      value = GetDefaultParamValue(id);
      if (id == kAutoDeleteRadiusDecay) {
        // The default is a fraction while this slider runs from 0 to 100, so 0.5 is shown as 50.
        value *= 100.0f;
        fs.display_flags = 1;
      }
    }
    fs.value = value;
    fs.default_value = value;
  } else {
    // A framework id needs a branch above or a row here: if none matches, the loop changes nothing
    // and the definition goes to the host still zeroed, without type or name.
    for (const CheckboxRow& row : kCheckboxes) {
      if (row.id != id) continue;
      def.param_type = LF_Param_CHECKBOX;
      def.head.id = row.host_id;
      def.flags = row.flags;
      const std::string name =
          std::strncmp(row.name, "$$$/", 4) == 0 ? LocalizedHostText(suite, row.name) : std::string(row.name);
      CopyName(in, def, name);
      std::int32_t value = 0;
      // Two checkboxes take their state from the shared defaults, auto-delete starts checked, and
      // the remaining two start unchecked.
      if (id == kPresmoothing || id == kAffineVerification) {
        value = static_cast<std::int32_t>(GetDefaultParamValue(id));
      } else if (id == kAutoDelete) {
        value = 1;
      }
      // The current and the default value are set alike, as for the sliders, so a new parameter
      // starts at its default.
      def.u.checkbox.value = value;
      def.u.checkbox.default_value = static_cast<std::uint8_t>(value);
      def.u.checkbox.label = "";
    }
  }
  const LF_Err error = in->host.add_param(in->effect_ref, -1, &def);
  // A parameter the host did not take leaves its default value with us.
  if (error != LF_Err_NONE && def.param_type == LF_Param_ARBITRARY_DATA && def.u.arbitrary.default_value != nullptr) {
    // An exception from the disposal is swallowed so that the host's error still reaches the
    // caller.
    try {
      DisposeDeletedTrackPointsHandle(in, def.u.arbitrary.default_value);
    } catch (...) {
    }
  }
  return error;
}

}  // namespace qel::analysis::effect
