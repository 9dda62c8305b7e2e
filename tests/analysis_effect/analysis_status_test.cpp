/*
 * Checks the text, the error and analyzed tests and the colours of status codes -1 to 13, then the
 * parameter updates that the two buttons send. The status table needs no sequence data, since its
 * answers come from the code and detail alone. The button tests read the host's trace, where a
 * call that sends adds two updates: Cancel as parameter 2, then Analyze as parameter 1. An
 * identifier kept in the analysis state lets a repeated call stay silent, so that saving depends
 * on SetUp having made a state.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/analysis_effect/analysis_fixture.h"
#include "teskcore/utility/MixHash.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel::testing {
namespace {

using qel::analysis::effect::RGBAColor;
using qel::analysis::effect::StatusRecord;

struct StatusCase {
  int32_t code;
  const char* message;
  bool error;
  bool analyzed;
  RGBAColor first;
  RGBAColor second;
};

constexpr RGBAColor kBlue{2.0f / 255, 64.0f / 255, 1.0f, 0.8f};
// Each dark colour is its base times 0.8 with alpha left alone: for green, 64 / 255 * 0.8 is about
// 0.2007843.
constexpr RGBAColor kBlueDark{0.0062745f, 0.2007843f, 0.8f, 0.8f};
constexpr RGBAColor kOrange{0.8f, 1.0f / 3, 0.0f, 0.8f};
constexpr RGBAColor kOrangeDark{0.64f, 0.8f / 3, 0.0f, 0.8f};
constexpr RGBAColor kRed{197.0f / 255, 0.0f, 0.0f, 0.8f};

void ExpectColor(const RGBAColor& actual, const RGBAColor& expected) {
  // A tolerance is needed because some expected values are rounded decimals.
  EXPECT_NEAR(actual.red, expected.red, 1e-6);
  EXPECT_NEAR(actual.green, expected.green, 1e-6);
  EXPECT_NEAR(actual.blue, expected.blue, 1e-6);
  EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6);
}

class StatusTableTest : public AnalysisEffectTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTableTest, MessageTestsAndColours) {
  const StatusCase& c = GetParam();
  auto analysis_effect = Effect();
  EXPECT_EQ(teskcore::utility::UTF16to8(analysis_effect->GetStatusMessage(StatusRecord{c.code, {}})), c.message);
  EXPECT_EQ(analysis_effect->IsErrorStatus(c.code), c.error);
  EXPECT_EQ(analysis_effect->IsAnalyzedStatus(c.code), c.analyzed);
  RGBAColor first, second;
  analysis_effect->GetStatusColors(c.code, &first, &second);
  ExpectColor(first, c.first);
  ExpectColor(second, c.second);
}

// Codes 9 to 11 are the errors, and only 3 and 8 count as analyzed. Code 7 shares the text of code
// 6 but has alpha 0.2 instead of 0.8. The outer codes -1 and 13 answer like 0, with no text and
// plain blue.
INSTANTIATE_TEST_SUITE_P(
    Codes, StatusTableTest,
    ::testing::Values(
        StatusCase{-1, "", false, false, kBlue, kBlue}, StatusCase{0, "", false, false, kBlue, kBlue},
        StatusCase{1, "Click Analyze to begin.", false, false, kBlue, kBlue},
        StatusCase{2, "Frame not analyzed; click Analyze.", false, false, kBlue, kBlue},
        StatusCase{3, "New frames need analyzing; click Analyze.", false, true, kBlue, kBlue},
        StatusCase{4, "Analyzing in background (step 1 of 2)", false, false, kBlue, kBlueDark},
        StatusCase{5, "Solving (step 2 of 2)", false, false, kOrange, kOrangeDark},
        StatusCase{6, "Solving", false, false, kOrange, kOrangeDark},
        StatusCase{7, "Solving", false, false, {0.8f, 1.0f / 3, 0.0f, 0.2f}, {0.64f, 0.8f / 3, 0.0f, 0.2f}},
        StatusCase{8, "", false, true, kBlue, kBlue},
        StatusCase{9, "Analysis failed.", true, false, kRed, kRed},
        StatusCase{10, "Analysis solve failed.", true, false, kRed, kRed},
        StatusCase{11, "Unable to analyze.", true, false, kRed, kRed},
        StatusCase{12, "Frame not analyzed; click Analyze.", false, false, kBlue, kBlue},
        StatusCase{13, "", false, false, kBlue, kBlue}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the minus sign
      // is spelled out.
      return param_info.param.code < 0 ? std::string("Minus1") : "Code" + std::to_string(param_info.param.code);
    });

// Without a detail, code 11 reads "Unable to analyze." as in the table; a detail replaces that
// text entirely.
TEST_F(AnalysisEffectTest, LayerFailureShowsItsDetail) {
  EXPECT_EQ(Effect()->GetStatusMessage(StatusRecord{11, u"Layer is too small."}), u"Layer is too small.");
  // The detail belongs to code 11 only.
  EXPECT_EQ(Effect()->GetStatusMessage(StatusRecord{8, u"Layer is too small."}), u"");
}

// --- The start/stop buttons.

class ButtonTest : public AnalysisEffectTest {
 protected:
  size_t Updates() const { return const_cast<ButtonTest*>(this)->host.Trace().param_updates.size(); }
  // The index runs over the updates of the whole test, not of the last call, and at() throws for
  // one that was never sent.
  const LF_ParamDef& Update(size_t i) { return host.Trace().param_updates.at(i).second; }
  int32_t UpdateIndex(size_t i) { return host.Trace().param_updates.at(i).first; }
};

TEST_F(ButtonTest, RepeatSendsNothingAndForceSendsBoth) {
  SetUp();
  // The first flag enables Analyze, the second enables Cancel, and the last one forces sending.
  Effect()->UpdateStartStopButtonEnablement(false, true, "Initializing...", false);
  ASSERT_EQ(Updates(), 2u);
  EXPECT_EQ(UpdateIndex(0), 2);  // Cancel first
  EXPECT_STREQ(Update(0).name, "Initializing...");
  EXPECT_EQ(Update(0).ui_flags & LF_ParamUI_DISABLED, 0);
  EXPECT_EQ(UpdateIndex(1), 1);
  EXPECT_STREQ(Update(1).name, "");  // nothing analysed: no range
  EXPECT_EQ(Update(1).ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);

  Effect()->UpdateStartStopButtonEnablement(false, true, "Initializing...", false);
  EXPECT_EQ(Updates(), 2u);
  Effect()->UpdateStartStopButtonEnablement(false, true, "Initializing...", true);
  EXPECT_EQ(Updates(), 4u);
  // Changed flags are enough to send without force. The count goes from 4 to 6, so indexes 4 and 5
  // are this call's Cancel and Analyze.
  Effect()->UpdateStartStopButtonEnablement(true, false, nullptr, false);
  ASSERT_EQ(Updates(), 6u);
  EXPECT_EQ(Update(4).ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);
  EXPECT_EQ(Update(5).ui_flags & LF_ParamUI_DISABLED, 0);
}

// With no state there is nowhere to remember what was sent, so two equal calls give 2 + 2 = 4
// updates.
TEST_F(ButtonTest, WithoutStateEveryCallSends) {
  SetUp(false);
  Effect()->UpdateStartStopButtonEnablement(true, false, nullptr, false);
  Effect()->UpdateStartStopButtonEnablement(true, false, nullptr, false);
  EXPECT_EQ(Updates(), 4u);
}

TEST_F(ButtonTest, IdentifierIsTheDigestOfThePieces) {
  qel::analysis::AnalysisState* state = SetUp();
  state->SetFirstAnalyzedFrame(-3);
  Effect()->UpdateStartStopButtonEnablement(true, false, "abc", false);
  // Rebuilds the digest by hand. The order of the pieces and the width of each integer are part of
  // the result, so a change to either in the effect must be repeated here. The first analyzed
  // frame, -3, is one of the pieces, so a moved range gives a new identifier even when the text
  // and flags stay the same.
  teskcore::utility::MixHash hash;
  hash.MixInText("AnalysisEffect::UpdateStartStopButtonEnablement");
  hash.MixInText("abc");
  hash.MixInValue<uint8_t>(0);
  hash.MixInValue<uint8_t>(1);
  hash.MixInValue<int32_t>(-3);
  hash.MixInValue<int32_t>(0);
  EXPECT_EQ(state->GetButtonStateIdentifier(), hash.AsGuid());
}

TEST_F(ButtonTest, LongCancelTextIsCutTo31Characters) {
  SetUp();
  const std::string text(40, 'x');
  Effect()->UpdateStartStopButtonEnablement(false, true, text.c_str(), false);
  ASSERT_GE(Updates(), 1u);
  // Of the 40 characters, 31 arrive. The range label below keeps to the same limit.
  EXPECT_EQ(std::string(Update(0).name), std::string(31, 'x'));
}

TEST_F(ButtonTest, AnalyzeButtonNamesTheAnalysedRange) {
  qel::analysis::AnalysisState* state = SetUp();
  qel::analysis::JobInputParameters input;
  input.FieldType = 0;
  input.StartTime = 0;
  input.StepTime = boost::rational<int64_t>(1, 25);
  state->SetJobInput(input);
  qel::analysis::AllFeatures features;
  features.NumFrames = 120;
  state->SetFeatures(features);
  const std::string label = Effect()->UpdateTrackedFrameRangeLabel();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // part after the @ is only required to be present.
  EXPECT_EQ(label.rfind("120 frames @ ", 0), 0u) << label;
  EXPECT_GT(label.size(), std::string("120 frames @ ").size());
  EXPECT_LE(label.size(), 31u);

  Effect()->UpdateStartStopButtonEnablement(true, false, nullptr, false);
  ASSERT_EQ(Updates(), 2u);
  // Index 1 is the Analyze button, whose name was empty in the earlier test, where nothing had
  // been analyzed.
  EXPECT_EQ(std::string(Update(1).name), label);
}

TEST_F(ButtonTest, RefusedParamSuiteFailsWith13) {
  SetUp();
  host.Refuse("LF Param Utils Suite", 3);
  try {
    // Forced, so the call has to reach the refused suite whatever identifier the state holds.
    Effect()->UpdateStartStopButtonEnablement(true, false, nullptr, true);
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 13);
  }
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  // The failure is also raised in the output flags, besides the thrown code and the message.
  EXPECT_NE(out.out_flags & 0x100, 0);
}

}  // namespace
}  // namespace vistrel::testing
