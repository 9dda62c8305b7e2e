// The Analyze button's frame-range name and the hash-guarded update of the
// Analyze and Cancel buttons.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lumora/suites/EffectSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/Localization.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/utility/MixHash.h"
#include "teskcore/utility/ReplaceInString.h"
#include "teskcore/utility/TextConversion.h"
#include "teskmediatypes/RatioTime.h"

namespace qel::analysis::effect {
namespace {

constexpr std::size_t kNameCapacity = 32;  // 31 characters and the NUL

// Cuts by bytes, leaving room for the terminator: a 40 byte text keeps its first 31.
std::string CutToName(std::string_view text) {
  return std::string(text.substr(0, kNameCapacity - 1));
}

}  // namespace

// Builds the Analyze button's label from the frame count and the start time. With 120 frames and a
// start shown as 0:00:01:00, the unlocalised pattern gives "120 frames @ 0:00:01:00". Without a
// state the label is empty.
std::string AnalysisEffect::UpdateTrackedFrameRangeLabel() {
  AnalysisState* state = GetAnalysisState();
  if (state == nullptr) return {};
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  char time_text[kNameCapacity] = {};
  {
    qel::effect::SuiteScoper<LF_QXAdvTimeSuite3> time_suite(in, LF_QXADVTIMESUITE3_NAME,
                                                            LF_QXADVTIMESUITE3_VERSION, out);
    // The first analysed frame is turned into a time, then into the value and scale pair that the
    // host's text function takes.
    const teskmediatypes::LegacyRatioTime t =
        teskmediatypes::RatioTimeToLegacyRatioTime(TimeFromFrame(*state, state->GetFirstAnalyzedFrame()));
    time_suite->time_to_text(in, nullptr, t.value, t.scale, 0, 0, time_text);
    time_text[kNameCapacity - 1] = '\0';  // never read past the host's buffer
  }
  const teskcore::utility::UTF16String format =
      qel::effect::LocalizeString("$$$/qel/analysis/parameter/name/TrackedFrameRange=@0 frames @ @1");
  // Sixteen characters hold any 32-bit count: the longest, -2147483648, needs 11 and the NUL.
  char count[16];
  std::snprintf(count, sizeof count, "%i", state->GetFrameCount());
  const teskcore::utility::UTF16String text = teskcore::utility::ReplaceInString(
      format, {teskcore::utility::UTF8to16(count), teskcore::utility::UTF8to16(time_text)});

  qel::effect::SuiteScoper<LF_QXPrivateEffectSuite3> private_suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME,
                                                                   LF_QXPRIVATEEFFECTSUITE3_VERSION, out);
  char label[kNameCapacity] = {};
  qel::effect::ThrowIfError(private_suite->utf16_to_host_text(reinterpret_cast<const uint16_t*>(text.c_str()),
                                                              static_cast<int32_t>(kNameCapacity), label));
  // The last byte is forced to NUL so that building the returned string stops inside the buffer.
  label[kNameCapacity - 1] = '\0';
  return label;
}

void AnalysisEffect::UpdateButton(std::int32_t id, bool enabled, const std::string& name) {
  LF_InData* in = GetInData();
  const std::int32_t index = GetParamIndex(id);
  if (GetParams() == nullptr || index < 0) return;  // a command without parameters
  // Changes are made to a copy, which is then handed to the host; the definition in the command's
  // parameter array stays as it was.
  LF_ParamDef def = *GetParams()[index];
  if (enabled) {
    def.ui_flags &= ~LF_ParamUI_DISABLED;
  } else {
    def.ui_flags |= LF_ParamUI_DISABLED;
  }
  const std::string cut = CutToName(name);
  // The whole field is cleared first, so that no rest of a longer old name remains and the copied
  // bytes are followed by a NUL.
  std::memset(def.name, 0, sizeof def.name);
  std::memcpy(def.name, cut.data(), cut.size());
  qel::effect::SuiteScoper<LF_ParamUtilsSuite3> suite(in, LF_PARAMUTILSSUITE3_NAME, LF_PARAMUTILSSUITE3_VERSION,
                                                      GetOutData());
  qel::effect::ThrowIfError(suite->update_param_ui(in->effect_ref, index, &def));
}

// Updates both buttons only when something they show has changed, judged by a hash kept in the
// state. `force` updates them regardless.
void AnalysisEffect::UpdateStartStopButtonEnablement(bool analyze_enabled, bool cancel_enabled,
                                                     const char* cancel_label, bool force) {
  // A null label is treated as an empty one, because a string_view must not be built from null.
  const std::string_view label = cancel_label != nullptr ? std::string_view(cancel_label) : std::string_view();
  AnalysisState* state = GetAnalysisState();
  const teskcore::utility::Guid previous = state != nullptr ? state->GetButtonStateIdentifier() : teskcore::utility::Guid{};

  teskcore::utility::MixHash hash;
  hash.MixInText("AnalysisEffect::UpdateStartStopButtonEnablement");
  hash.MixInText(label);
  hash.MixInValue<std::uint8_t>(cancel_enabled ? 1 : 0);
  hash.MixInValue<std::uint8_t>(analyze_enabled ? 1 : 0);
  std::string range_label;
  if (state != nullptr) {
    // The first frame and the count stand in for the range label in the hash, so a moved or longer
    // range leads to an update even when both enabled flags are unchanged.
    hash.MixInValue<std::int32_t>(state->GetFirstAnalyzedFrame());
    hash.MixInValue<std::int32_t>(state->GetFrameCount());
    // With no frames analysed the label stays empty, and the Analyze button is given an empty
    // name.
    if (state->GetFrameCount() != 0) range_label = UpdateTrackedFrameRangeLabel();
  }
  const teskcore::utility::Guid identifier = hash.AsGuid();
  if (identifier == previous && !force) return;

  UpdateButton(kCancelButton, cancel_enabled, std::string(label));
  UpdateButton(kAnalyzeButton, analyze_enabled, range_label);
  // Stored only after both updates went through. If one throws, the old identifier remains and the
  // next call tries again.
  if (state != nullptr) state->SetButtonStateIdentifier(identifier);
}

}  // namespace qel::analysis::effect
