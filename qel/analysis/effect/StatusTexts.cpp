// Status codes of a frame: messages, colours and the two tests.
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/Localization.h"

namespace qel::analysis::effect {
namespace {

constexpr const char* kButtonNote = "{{*COMMENT*}}Analyze must match param button, STR#0010";

// The note goes behind the default text, so it is part of the string that LocalizeString receives.
std::string WithNote(const char* key) { return std::string(key) + kButtonNote; }

constexpr RGBAColor kBlue{2.0f / 255.0f, 64.0f / 255.0f, 1.0f, 0.8f};
constexpr RGBAColor kOrange{0.8f, 1.0f / 3.0f, 0.0f, 0.8f};
constexpr RGBAColor kRed{197.0f / 255.0f, 0.0f, 0.0f, 0.8f};

RGBAColor Darker(RGBAColor c) {
  auto scale = [](float v) { return v * 0.8f > 1.0f ? 1.0f : v * 0.8f; };
  return {scale(c.red), scale(c.green), scale(c.blue), c.alpha};
}

}  // namespace

// Without a state the result is 0, a code that has no message, takes the default blue and passes
// neither of the two tests below.
std::int32_t AnalysisEffect::GetAnalysisStatus(std::int32_t frame) {
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr) return 0;
  return state->GetAnalysisStatus(GetInData(), GetOutData(), frame, RelaxFootageChecks());
}

// The record is taken by value so that its detail text can be moved out. Codes without a case, 0
// and 8 among them, give an empty string.
teskcore::utility::UTF16String AnalysisEffect::GetStatusMessage(StatusRecord record) {
  using qel::effect::LocalizeString;
  switch (record.code) {
    case 1:
      return LocalizeString(WithNote("$$$/Plugin/AnalysisEffect/PressAnalyze=Click Analyze to begin."));
    case 2:
    case 12:
      return LocalizeString(
          WithNote("$$$/Plugin/AnalysisEffect/FrameOutsideRange=Frame not analyzed; click Analyze."));
    case 3:
      return LocalizeString(WithNote(
          "$$$/Plugin/AnalysisEffect/AnalysisRangeChanged=New frames need analyzing; click Analyze."));
    case 4:
      return LocalizeString(WithNote(
          "$$$/Plugin/AnalysisEffect/FootageAnalysisInProgress=Analyzing in background (step 1 of 2)"));
    case 5:
      return LocalizeString("$$$/Plugin/AnalysisEffect/MotionAnalysisInProgress=Solving (step 2 of 2)");
    case 6:
    case 7:
      return LocalizeString("$$$/Plugin/AnalysisEffect/MotionAnalysisInProgressSubsequent=Solving");
    case 9:
      return LocalizeString(WithNote("$$$/Plugin/AnalysisEffect/AnalysisTrackingFailed=Analysis failed."));
    case 10:
      return LocalizeString("$$$/Plugin/AnalysisEffect/AnalysisSolveFailed=Analysis solve failed.");
    case 11:
      // The specific reason wins; the general text is used only when the detail is empty.
      if (!record.detail.empty()) return std::move(record.detail);
      return LocalizeString("$$$/Plugin/AnalysisEffect/GeneralFailure=Unable to analyze.");
    default:
      return {};
  }
}

// Codes 9 to 11 are also the ones drawn in red, so the range here and the cases in GetStatusColors
// must change together.
bool AnalysisEffect::IsErrorStatus(std::int32_t code) { return code >= 9 && code <= 11; }

// Code 3 counts as analyzed although its message asks for new frames to be analyzed.
bool AnalysisEffect::IsAnalyzedStatus(std::int32_t code) { return code == 3 || code == 8; }

// Both pointers are written for every code and must not be null. The two colours differ only for
// codes 4 to 7; the others get one colour twice, so their stripes do not show.
void AnalysisEffect::GetStatusColors(std::int32_t code, RGBAColor* first, RGBAColor* second) {
  RGBAColor a = kBlue;
  RGBAColor b = kBlue;
  switch (code) {
    case 4:
      b = Darker(kBlue);
      break;
    case 5:
    case 6:
    case 7:
      a = kOrange;
      b = Darker(kOrange);
      // Code 7 keeps the orange pair but is much fainter, at alpha 0.2 in place of 0.8.
      if (code == 7) a.alpha = b.alpha = 0.2f;
      break;
    case 9:
    case 10:
    case 11:
      a = b = kRed;
      break;
    default:
      break;
  }
  *first = a;
  *second = b;
}

}  // namespace qel::analysis::effect
