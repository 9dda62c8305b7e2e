// Parameter values by framework id or index, the defaults standing in for
// hidden parameters, and the job records filled from them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/DebugFlags.h"
#include "qel/effect/LayerGeometry.h"

namespace qel::analysis::effect {

// Ids not listed give 0, which several readers below, such as those for radii, spacing and feature
// count, take as a request for an automatic value.
float AnalysisEffect::GetDefaultParamValue(std::int32_t id) {
  switch (id) {
    case kPresmoothing: return 1.0f;
    case kPresmoothFactor: return 0.1f;
    case kEigenRatioThreshold: return 15.0f;
    case kBorderWidth: return 12.0f;
    case kMinEig: return 1.0f;
    case kMaxEig: return 6000.0f;
    case kThreshold: return 0.01f;
    case kPyramidalLevels: return 5.0f;
    case kMaxIterations: return 25.0f;
    case kToleranceTranslation: return 0.1f;
    case kAffineVerification: return 1.0f;
    case kToleranceAffine: return 0.05f;
    case kToleranceColorLambda: return 0.05f;
    case kToleranceColorDelta: return 1.0f;
    case kColorCorrectionAffine: return 2.0f;
    case kTolerancePrimaryColor: return 5.0f;
    case kPrekillShorterThan: return 5.0f;
    case kAutoDeleteRadiusDecay: return 0.95f;
    case kAutoDeleteHeadingTolerance: return 30.0f;
    default: return 0.0f;
  }
}

// With the experimental parameters shown, each one is read from the host; otherwise the
// experimental ones are replaced by their defaults.
bool AnalysisEffect::UseDefaultParamValue(std::int32_t index) {
  if (qel::effect::GetShowExperimentalEffectParameters()) return false;
  return IsExperimentalParam(index);
}

namespace {

// A slider's value as a float; one that is not a finite float (a damaged
// project's NaN) reads as the slider's default.
float SliderValue(const LF_ParamDef& def) {
  const double value = def.u.slider.value;
  // The magnitude test rejects finite doubles too large for a float, whose conversion would be out
  // of range.
  if (std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max()) return static_cast<float>(value);
  return std::isfinite(def.u.slider.default_value) ? def.u.slider.default_value : 0.0f;
}

}  // namespace

// The one path by which the typed getters reach a value. `read` gets either a null definition with
// the default to use, or a checked-out definition with a fallback it ignores.
template <class T, class Read>
T AnalysisEffect::ReadParam(std::int32_t param, Read read) {
  std::int32_t index = GetParamIndex(param);
  // A number that is no known id is taken to be an index already, so callers may pass either.
  if (index == -1) index = param;
  if (UseDefaultParamValue(index)) return read(nullptr, GetDefaultParamValue(index));
  const ScParamCheckout checkout(GetInData(), index);
  // The checkout ends when this function returns, so `read` must return a plain value and never a
  // pointer into the definition.
  return read(&checkout.Def(), 0.0f);
}

float AnalysisEffect::GetFloatParam(std::int32_t param) {
  return ReadParam<float>(param, [](const LF_ParamDef* def, float fallback) {
    return def == nullptr ? fallback : SliderValue(*def);
  });
}

std::int32_t AnalysisEffect::GetIntParam(std::int32_t param) {
  return ReadParam<std::int32_t>(param, [](const LF_ParamDef* def, float fallback) {
    if (def == nullptr) return static_cast<std::int32_t>(fallback);
    // Adding a half before the truncating cast rounds values from zero up to the nearest integer:
    // 4.6 becomes 5.1 and then 5, while 4.4 becomes 4.9 and then 4.
    const double rounded = static_cast<double>(SliderValue(*def)) + 0.5;
    // Sliders keep to their valid range; a damaged value must still not be
    // converted out of range.
    return static_cast<std::int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
  });
}

bool AnalysisEffect::GetBoolParam(std::int32_t param) {
  return ReadParam<bool>(param, [](const LF_ParamDef* def, float fallback) {
    return def == nullptr ? fallback != 0.0f : def->u.checkbox.value != 0;
  });
}

std::int32_t AnalysisEffect::GetPopupParam(std::int32_t param) {
  return ReadParam<std::int32_t>(param, [](const LF_ParamDef* def, float fallback) {
    return def == nullptr ? static_cast<std::int32_t>(fallback) : def->u.popup.value;
  });
}

// Gives the half window size used where a radius parameter is 0. It grows with layer height and
// lies between 7 and 15, or 12 and 20 with detailed analysis.
std::int64_t AnalysisEffect::GetAutomaticRadius() {
  std::int32_t width = 0;
  std::int32_t height = 0;
  qel::effect::GetLayerSize(GetInData(), &width, &height);
  const double h = std::clamp(static_cast<double>(height), 480.0, 1080.0);
  // A height of 480 or less gives 7, 720 gives 7 + 8 * 240 / 600 = 10.2, cut to 10, and 1080 or
  // more gives 15.
  std::int64_t radius = static_cast<std::int64_t>(7.0 + 8.0 * (h - 480.0) / 600.0);
  if (GetBoolParam(kDetailedAnalysis)) radius += 5;
  return radius;
}

// Fills `p` from the parameters, then replaces the zeros that stand for "automatic". The returned
// reference is the caller's own `p`.
solvix::tracking::lk_selector_parameters_t& AnalysisEffect::GetFeatureSelectorParams(
    solvix::tracking::lk_selector_parameters_t& p) {
  // Starting values only: the reads below overwrite them, so an automatic choice is triggered by a
  // parameter's 0 and not by anything set here.
  p = {500, 10, 5, 5, 12, 0.001f, 1.0f, 6000.0f, true, 0.1f, 5.0f};
  auto size = [this](std::int32_t id) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(GetIntParam(id)));
  };
  p.max_count = size(kMaxCount);
  p.spacing = size(kMinSpacing);
  p.half_winx = size(kSelectorRadiusX);
  p.half_winy = size(kSelectorRadiusY);
  p.border = size(kBorderWidth);
  p.threshold = GetFloatParam(kThreshold);
  p.min_eig = GetFloatParam(kMinEig);
  p.max_eig = GetFloatParam(kMaxEig);
  p.presmoothing = GetBoolParam(kPresmoothing);
  p.presmooth_factor = GetFloatParam(kPresmoothFactor);
  p.eig_ratio_threshold = GetFloatParam(kEigenRatioThreshold);

  // Has to be settled before the spacing, whose formula divides by the feature count.
  if (p.max_count == 0) p.max_count = GetBoolParam(kDetailedAnalysis) ? 2000 : 500;
  if (p.spacing == 0) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    qel::effect::GetLayerSize(GetInData(), &width, &height);
    // The product is formed in unsigned arithmetic because signed overflow would be undefined.
    // Should it come out negative after the cast, the square root is NaN, the test `s > 0.0` fails
    // and the spacing falls to the minimum of 4.
    const std::int32_t pixels = static_cast<std::int32_t>(static_cast<std::uint32_t>(width) *
                                                          static_cast<std::uint32_t>(height));
    // Spreads the features over the layer, allowing each a square of a fifth of its share of the
    // pixels. For 1920 by 1080 and 500 features that is 2073600 / 2500 = 829.44, whose root 28.8
    // rounds to a spacing of 29.
    const double s = std::sqrt(static_cast<double>(pixels) / (static_cast<double>(p.max_count) * 5.0));
    const std::uint64_t rounded = s > 0.0 ? static_cast<std::uint64_t>(s + 0.5) : 0;
    p.spacing = std::max<std::uint64_t>(rounded, 4);
  }
  if (p.half_winx == 0) p.half_winx = static_cast<std::uint64_t>(GetAutomaticRadius());
  if (p.half_winy == 0) p.half_winy = static_cast<std::uint64_t>(GetAutomaticRadius());
  return p;
}

// Follows the same scheme as GetFeatureSelectorParams: every parameter is read first, then zero
// window sizes and a zero correlation are replaced by automatic values.
TrackerParameters& AnalysisEffect::GetTrackerParams(TrackerParameters& p) {
  p = TrackerParameters{};
  p.kill_tracks_shorter_than = 0;
  auto size = [this](std::int32_t id) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(GetIntParam(id)));
  };
  p.max_iterations = size(kMaxIterations);
  p.tolerance_translation = GetFloatParam(kToleranceTranslation);
  p.tolerance_affine = GetFloatParam(kToleranceAffine);
  p.pyramidal_levels = size(kPyramidalLevels);
  p.half_win_x = size(kTrackerRadiusX);
  p.half_win_y = size(kTrackerRadiusY);
  p.color_correction_translation = GetIntParam(kColorCorrectionTranslation);
  p.color_correction_affine = GetIntParam(kColorCorrectionAffine);
  p.affine_verification = GetBoolParam(kAffineVerification);
  p.tolerance_color_lambda = GetFloatParam(kToleranceColorLambda);
  p.tolerance_color_delta = GetFloatParam(kToleranceColorDelta);
  p.tolerance_min_correlation = GetFloatParam(kToleranceMinCorrelation);
  p.tolerance_primary_color_threshold = GetFloatParam(kTolerancePrimaryColor);
  p.kill_tracks_shorter_than = GetIntParam(kPrekillShorterThan);

  if (p.half_win_x == 0) p.half_win_x = static_cast<std::uint64_t>(GetAutomaticRadius());
  if (p.half_win_y == 0) p.half_win_y = static_cast<std::uint64_t>(GetAutomaticRadius());
  // Detailed analysis accepts weaker matches by lowering the automatic correlation limit from 0.7
  // to 0.5.
  if (p.tolerance_min_correlation == 0.0) p.tolerance_min_correlation = GetBoolParam(kDetailedAnalysis) ? 0.5 : 0.7;
  return p;
}

bool AnalysisEffect::GetAutoDeleteEnabled() {
  const std::int32_t index = GetParamIndex(kAutoDelete);
  // An effect that lacks the parameter counts as having the feature off. The -1 must be caught
  // here, because ReadParam would go on to use the number as an index.
  return index != -1 && GetBoolParam(index);
}

bool AnalysisEffect::GetShowAutoDeleted() {
  const std::int32_t index = GetParamIndex(kShowAutoDeleted);
  return index != -1 && GetBoolParam(index);
}

float AnalysisEffect::GetAutoDeleteRadius() {
  const std::int32_t index = GetParamIndex(kAutoDeleteRadius);
  if (index != -1) {
    const float value = GetFloatParam(index);
    // Zero means automatic, as does a missing parameter.
    if (value != 0.0f) return value;
  }
  // Fifteen times the automatic radius: a 1080 pixel high layer without detailed analysis gives 15
  // * 15 = 225.
  return static_cast<float>(15 * GetAutomaticRadius());
}

float AnalysisEffect::GetAutoDeleteHeadingTolerance() {
  const std::int32_t index = GetParamIndex(kAutoDeleteHeadingTolerance);
  return index == -1 ? 0.0f : GetFloatParam(index);
}

float AnalysisEffect::GetAutoDeleteRadiusDecay() {
  const std::int32_t index = GetParamIndex(kAutoDeleteRadiusDecay);
  if (index == -1) return 0.0f;
  // The default is already a fraction, 0.95, while the slider holds a percentage. Only the
  // slider's value is scaled below, where 95 becomes 0.95.
  if (UseDefaultParamValue(index)) return GetDefaultParamValue(index);
  return static_cast<float>(static_cast<double>(GetFloatParam(index)) * 0.01);
}

}  // namespace qel::analysis::effect
