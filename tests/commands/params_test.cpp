// The tracker's parameters: the table the host receives, the maps between
// indices and framework ids, the defaults standing in for hidden
// parameters, the angle of view, and the two result labels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include <boost/make_shared.hpp>

#include "qel/effect/DebugFlags.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/debug_flags_reset.h"

namespace vistrel::testing {
namespace {

// Applies the effect and checks the parameter table in the host, then the values and labels that
// VistrelEffect derives from it. Tests write straight into the host's params and the saved state,
// and read the outcome through the effect object that Records supplies. Show changes the
// experimental switch and drops its cached value, so it has to come before Apply. An index is a
// position in the host's list, with 0 taken by the host; a Row pairs it with the separate id
// stored in the definition.
struct Row {
  std::int32_t index;
  std::int32_t type;
  std::int32_t id;
  std::int32_t flags;
  const char* name;
};

// The tracker's own parameters as the host keeps them, and where the
// framework's sit (by their host ids).
const Row kTable[] = {
    {1, LF_Param_BUTTON, 1, 0x140, ""},
    {2, LF_Param_BUTTON, 11, 0x140, ""},
    {3, LF_Param_POPUP, 403, 0x142, "Shot Type"},
    {4, LF_Param_FLOAT_SLIDER, 414, 0x122, "Horizontal Angle of View"},
    {5, LF_Param_POPUP, 405, 0x102, "Show Track Points"},
    {6, LF_Param_CHECKBOX, 406, 0x142, "Render Track Points"},
    {7, LF_Param_FLOAT_SLIDER, 407, 0x140, "Track Point Size"},
    {8, LF_Param_FLOAT_SLIDER, 409, 0x140, "Target Size"},
    {9, LF_Param_BUTTON, 400, 0x140, ""},
    {10, LF_Param_GROUP_START, 24, 0x20, "Advanced"},
    {11, LF_Param_POPUP, 410, 0x102, "Solve Method"},
    {12, LF_Param_GROUP_START, 313, 0x20, "Method Used: -"},
    {13, LF_Param_GROUP_END, 314, 0, ""},
    {14, LF_Param_GROUP_START, 311, 0x20, "Average Error: -"},
    {15, LF_Param_GROUP_END, 312, 0, ""},
    {16, LF_Param_CHECKBOX, 36, 0x142, "Detailed Analysis"},
    {17, LF_Param_CHECKBOX, 306, 0x102, "Auto-delete Points Across Time"},
    {18, LF_Param_CHECKBOX, 26, 0x102, "Hide Warning Banner"},
    {19, LF_Param_GROUP_END, 25, 0, ""},
    {20, LF_Param_ARBITRARY_DATA, 305, 0x102, "AnalysisDeletedTrackPoints"},
    {21, LF_Param_GROUP_START, 100, 0x20, "Experimental"},
    {22, LF_Param_GROUP_START, 101, 0x20, "Trackers"},
    {23, LF_Param_FLOAT_SLIDER, 102, 0x40, "Max Count, 0=auto"},
    {46, LF_Param_FLOAT_SLIDER, 133, 0x40, "Tolerance Primary Color, 0=off"},
    {47, LF_Param_GROUP_END, 200, 0, ""},
    {48, LF_Param_FLOAT_SLIDER, 417, 0x140, "Opt. Max Iterations"},
    {49, LF_Param_FLOAT_SLIDER, 418, 0x140, "Opt. Keyframe Max Iterations"},
    {50, LF_Param_FLOAT_SLIDER, 419, 0x140, "Opt. Keyframe Size"},
    {51, LF_Param_FLOAT_SLIDER, 295, 0x40, "Prekill tracks shorter than:"},
    {52, LF_Param_BUTTON, 290, 0x140, ""},
    {53, LF_Param_CHECKBOX, 411, 0x142, "Render As Surfels"},
    {54, LF_Param_FLOAT_SLIDER, 413, 0x140, "Surfel Radius"},
    {55, LF_Param_CHECKBOX, 412, 0x142, "Use Comp Camera For Surfels"},
    {56, LF_Param_CHECKBOX, 307, 0x102, "Show Auto-deleted points"},
    {60, LF_Param_GROUP_END, 300, 0, ""},
};

class ParamsTest : public CommandsTest {
 protected:
  // Writes the entry first and then drops the cache, so that the next read finds the new value.
  void Show(bool shown) {
    teskcore::debug::DebugDatabase::Instance().SetEntry("ShowExperimentalEffectParameters", shown ? "true" : "false");
    support::ResetShowExperimentalEffectParametersCache();
  }
  // Removing the entry alone would leave the last answer cached for the tests that follow.
  void TearDown() override {
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("ShowExperimentalEffectParameters");
    support::ResetShowExperimentalEffectParametersCache();
  }
  // at() throws for an index the host does not have, such as an experimental one while those are
  // hidden.
  const LF_ParamDef& Param(const lumora::driver::Instance& instance, int index) {
    return instance.effect->params.at(static_cast<std::size_t>(index)).def;
  }
};

TEST_F(ParamsTest, TheHostReceivesTheWholeTable) {
  Show(true);
  lumora::driver::Instance& instance = Apply();
  // Stops the test on a wrong count, because the rows below go up to index 60.
  ASSERT_EQ(instance.effect->params.size(), 61u);
  for (const Row& row : kTable) {
    const LF_ParamDef& def = Param(instance, row.index);
    EXPECT_EQ(def.param_type, row.type) << row.index;
    EXPECT_EQ(def.head.id, row.id) << row.index;
    EXPECT_EQ(def.flags, row.flags) << row.index;
    EXPECT_STREQ(def.name, row.name) << row.index;
  }
  EXPECT_EQ(Param(instance, 9).ui_flags & 0x20, 0x20);
  // A button's name in the table is empty; its label travels as a separate text.
  EXPECT_EQ(instance.effect->params[9].text, "Create Camera");
  EXPECT_EQ(instance.effect->params[3].text, "Fixed Angle of View|Variable Zoom|(-|Specify Angle of View");
  // The separator "(-" counts as a choice, so there are four, and "Specify Angle of View" is
  // number 4. Choices count from 1, which makes the default "Fixed Angle of View".
  EXPECT_EQ((std::array{Param(instance, 3).u.popup.num_choices, Param(instance, 3).u.popup.default_value}),
            (std::array<std::int16_t, 2>{4, 1}));
  EXPECT_EQ(instance.effect->params[11].text, "Auto Detect|(-|Typical|Mostly Flat Scene|Tripod Pan");
  EXPECT_EQ(Param(instance, 5).u.popup.value, 2);
  const LF_FloatSliderDef& angle = Param(instance, 4).u.slider;
  EXPECT_EQ((std::array{angle.valid_min, angle.valid_max, angle.slider_min, angle.slider_max, angle.default_value}),
            (std::array{0.0f, 180.0f, 0.0f, 180.0f, 0.0f}));
  const LF_FloatSliderDef& size = Param(instance, 7).u.slider;
  EXPECT_EQ((std::array{size.valid_max, size.slider_min, size.slider_max, size.default_value}),
            (std::array{10000.0f, 1.0f, 200.0f, 100.0f}));
  EXPECT_EQ(size.display_flags, 1);
  EXPECT_EQ(size.curve_tolerance, 0.05f);
  const LF_FloatSliderDef& keyframe_size = Param(instance, 50).u.slider;
  EXPECT_EQ((std::array{keyframe_size.valid_max, keyframe_size.slider_max, keyframe_size.default_value}),
            (std::array{999999.0f, 200.0f, 100.0f}));
  // The current value starts at the default and not at zero.
  EXPECT_EQ(keyframe_size.value, 100.0);
  EXPECT_EQ(Param(instance, 54).u.slider.default_value, 10.0f);
  EXPECT_EQ(Param(instance, 49).u.slider.value, 1.0);
}

TEST_F(ParamsTest, IndicesAndFrameworkIdsMapBothWays) {
  lumora::driver::Instance& instance = Apply();
  auto records = Records(instance);
  VistrelEffect& effect = *records->effect;
  // Walks the 36 framework ids from -10000 to -9965, so a gap or a wrong pairing anywhere in the
  // range shows up.
  for (std::int32_t id = -10000; id <= -9965; ++id) {
    const std::int32_t index = effect.GetParamIndex(id);
    // The one id in the range that has no parameter.
    if (id == -9971) {
      EXPECT_EQ(index, -1);
      continue;
    }
    ASSERT_NE(index, -1) << id;
    // Index 20 maps one way only: id -9970 leads to it, but asking for its id gives -1.
    EXPECT_EQ(effect.GetParamId(index), index == 20 ? -1 : id) << id;
  }
  EXPECT_EQ(effect.GetParamIndex(-9970), 20);
  // The ids -9997 to -9974 and the indices 23 to 46 both span 24 places.
  EXPECT_EQ(effect.GetParamIndex(-9997), 23);
  EXPECT_EQ(effect.GetParamIndex(-9974), 46);
  EXPECT_EQ(effect.GetParamIndex(-9965), 59);
  EXPECT_EQ(effect.GetParamIndex(3), -1);
  EXPECT_EQ(effect.GetParamIndex(-10001), -1);
  // Covers the host's own entry, several of the tracker's own parameters, the closing group and
  // two positions outside the table; none has a framework id.
  for (const std::int32_t index : {0, 3, 9, 20, 48, 60, 61, -1}) EXPECT_EQ(effect.GetParamId(index), -1) << index;
  // The experimental range is 21 to 60 inclusive; its neighbours on both sides are tested as well.
  EXPECT_TRUE(effect.IsExperimentalParam(21));
  EXPECT_TRUE(effect.IsExperimentalParam(60));
  EXPECT_FALSE(effect.IsExperimentalParam(20));
  EXPECT_FALSE(effect.IsExperimentalParam(61));
}

TEST_F(ParamsTest, HiddenExperimentalParametersReadAsTheirDefaults) {
  Show(false);
  lumora::driver::Instance& instance = Apply();
  auto records = Records(instance);
  VistrelEffect& effect = *records->effect;
  // The host's list ends at index 20, so the experimental values below cannot come from it and
  // have to be the defaults.
  EXPECT_EQ(instance.effect->params.size(), 21u);
  EXPECT_EQ(effect.GetOptMaxIterations(), 0);
  EXPECT_EQ(effect.GetOptKeyframeMaxIterations(), 1);
  EXPECT_EQ(effect.GetOptKeyframeSize(), 100);
  EXPECT_FALSE(effect.GetRenderAsSurfels());
  EXPECT_FALSE(effect.GetUseCompCameraForSurfels());
  EXPECT_EQ(effect.GetSurfelRadius(), 10.0);
  EXPECT_EQ(effect.GetDefaultParamValue(-9975), 0.0f);
  // The argument may be a framework id, as in the line above, or an index, as here.
  EXPECT_EQ(effect.GetDefaultParamValue(46), 5.0f);  // Tolerance Primary Color, through its id
  EXPECT_EQ(effect.GetDefaultParamValue(3), 0.0f);
  // Popup values count from 1, so this is the first choice, "Fixed Angle of View"; the solve
  // method below is likewise "Auto Detect".
  EXPECT_EQ(effect.GetShotType(), 1);
  EXPECT_EQ(effect.GetSolveMethod(), 1);
  // The slider is a percentage: its default of 100 gives the fraction 1.0.
  EXPECT_EQ(effect.GetTrackPointSizeFraction(), 1.0);
  EXPECT_FALSE(effect.IsWarningBannerHidden());
}

TEST_F(ParamsTest, AngleOfViewAndFocalLength) {
  lumora::driver::Instance& instance = Apply(1920, 1080);
  auto records = Records(instance);
  VistrelEffect& effect = *records->effect;
  struct Case {
    double angle;
    double focal;
  };
  // The focal length is half the width over the tangent of half the angle: at 90 degrees, 960 /
  // tan(45) = 960. The ends are held to 1 and 179 degrees, where the tangent stays finite and
  // above zero, so 0 gives about 110005 and 180 about 8.4.
  for (const Case c : {Case{90.0, 960.0}, Case{0.0, 960.0 / std::tan(std::numbers::pi / 360.0)},
                       Case{180.0, 960.0 / std::tan(179.0 * std::numbers::pi / 360.0)}}) {
    instance.effect->params[4].def.u.slider.value = c.angle;
    // The tolerance scales with the expected value, as the three results range from about 8 to
    // about 110000.
    EXPECT_NEAR(effect.GetKnownFocalLength(), c.focal, 1e-9 * c.focal) << c.angle;
  }
  EXPECT_NEAR(effect.GetAngleOfView(960.0), 90.0, 1e-12);
  // Twice-wide pixels: the focal is of the displayed width, and reads back as the angle asked for.
  records->in.pixel_aspect_ratio = {2, 1};
  instance.effect->params[4].def.u.slider.value = 60.0;
  const double focal = effect.GetKnownFocalLength();
  EXPECT_NEAR(focal, 1920.0 / std::tan(std::numbers::pi / 6.0), 1e-6);
  EXPECT_NEAR(effect.GetAngleOfView(focal), 60.0, 1e-9);
}

TEST_F(ParamsTest, LabelsShowTheCollectedSolve) {
  lumora::driver::Instance& instance = Apply();
  VistrelState* state = State(instance);
  {
    auto records = Records(instance);
  VistrelEffect& effect = *records->effect;
    EXPECT_EQ(effect.GetAverageErrorLabel(), "Average Error: -");
    EXPECT_EQ(effect.GetSolveMethodLabel(), "Method Used: -");
  }
  state->SetSolveStatus(2);
  // The label shows the first of the two numbers, printed with two decimals as 0.50.
  state->SetReprojectionErrors(0.5, 2.0);
  state->SetSolveMethodUsed(kTypical);
  {
    auto records = Records(instance);
  VistrelEffect& effect = *records->effect;
    EXPECT_EQ(effect.GetAverageErrorLabel(), "Average Error: 0.50 pixels");
    EXPECT_EQ(effect.GetSolveMethodLabel(), "Method Used: Typical");
  }
  // kAutoDetect is a request and not the outcome of a solve, so it shows the same dash as no
  // method.
  for (const auto& [method, label] : {std::pair{kMostlyFlatScene, "Method Used: Mostly Flat Scene"},
                                      {kTripodPan, "Method Used: Tripod Pan"}, {kAutoDetect, "Method Used: -"}}) {
    state->SetSolveMethodUsed(method);
    EXPECT_EQ(Records(instance)->effect->GetSolveMethodLabel(), label);
  }
  // The errors set above are still stored; the status alone makes the label fall back to the dash.
  state->SetSolveStatus(4);
  EXPECT_EQ(Records(instance)->effect->GetAverageErrorLabel(), "Average Error: -");
}

// Localised formats with other conversions than the caller passes values
// for are not used; a long one stays within the host's 255 bytes.
TEST_F(ParamsTest, LabelsOnlyUseFormatsWithTheExpectedConversions) {
  lumora::driver::Instance& instance = Apply();
  State(instance)->SetSolveStatus(2);
  // Printed with two decimals, 1e300 takes 301 digits, a point and two more digits, 304 characters
  // in all, so the text has to be cut.
  State(instance)->SetReprojectionErrors(1e300, 1e300);
  State(instance)->SetSolveMethodUsed(kTripodPan);
  auto records = Records(instance);
  // Static because the lambda below is assigned to a plain function pointer and so cannot capture
  // a local; the pointer it returns also has to outlive the call.
  static std::string translation;
  records->in.host.get_string = [](LF_StringTableH, std::int32_t) -> const char* { return translation.c_str(); };
  // Two %s and a %n do not fit the single value passed. Used as a format, it would read arguments
  // that do not exist and write through one, so the built-in English text is expected.
  translation = "%s%n%s";
  EXPECT_EQ(records->effect->GetSolveMethodLabel(), "Method Used: Tripod Pan");
  const std::string error = records->effect->GetAverageErrorLabel();
  EXPECT_LE(error.size(), 255u);
  EXPECT_EQ(error.rfind("Average Error: 1000000", 0), 0u);
  translation = "Durchschnitt: %.2f";
  // A fresh Records has its own input data without the replaced get_string, so the translation is
  // not found.
  EXPECT_EQ(Records(instance)->effect->GetAverageErrorLabel().rfind("Average Error: ", 0), 0u);  // no table
  records->in.host.get_string = [](LF_StringTableH, std::int32_t) -> const char* { return translation.c_str(); };
  // A number that fits, so this translation, whose single %.2f matches the value passed, is used
  // in full.
  State(instance)->SetReprojectionErrors(0.25, 1.0);
  EXPECT_EQ(records->effect->GetAverageErrorLabel(), "Durchschnitt: 0.25");
}

// Save TRK file asks for a file only when the analysis has frames, writes
// the tracks there, and in every case sends the button's definition again
// with the button enabled: the host may have disabled it while it was down.
TEST_F(ParamsTest, SaveTrkFileWritesTheTracksAndEnablesTheButtonAgain) {
  // The button lies in the experimental range, so it exists only after Show(true).
  constexpr int kSaveTrk = 52;
  auto& ui = teskui::testing::ScriptedUi::Instance();
  ui.Reset();
  Show(true);
  lumora::driver::Instance& instance = Apply();
  UseFootage(instance.effect->layer_id);
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "vistrel-save-trk-test.trk";
  std::filesystem::remove(path);
  // One press with its checks. The ASSERT macros inside return from the lambda and not from the
  // test, so the steps after a failed press still run.
  const auto press = [&] {
    // Puts the button in the disabled state that the press has to undo.
    instance.effect->params[kSaveTrk].def.ui_flags |= LF_ParamUI_DISABLED;
    host.Trace().param_updates.clear();
    ASSERT_TRUE(driver->PressButton(instance, kSaveTrk).Ok());
    ASSERT_EQ(host.Trace().param_updates.size(), 1u);
    const auto& [index, def] = host.Trace().param_updates.front();
    EXPECT_EQ(index, kSaveTrk);
    EXPECT_EQ(def.ui_flags & LF_ParamUI_DISABLED, 0);
    EXPECT_EQ(def.param_type, LF_Param_BUTTON);  // the button's own definition
    EXPECT_EQ(def.flags, 0x140);
    // The host's stored copy has to change too, not just the definition that was sent.
    EXPECT_EQ(Param(instance, kSaveTrk).ui_flags & LF_ParamUI_DISABLED, 0);
  };

  // Nothing analysed: no dialog, no file.
  ui.QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  press();
  EXPECT_TRUE(ui.DialogCalls().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  // Discards the unused answer, which would otherwise be waiting for the next press.
  ui.Reset();

  // Three frames of two tracks, as the state holds them (GiveTracks: x
  // 10 + slot, y 20 + frame, starts in frame 0).
  GiveTracks(instance, 3, 2);
  ui.QueueSaveAsCancel();
  press();
  EXPECT_EQ(ui.DialogCalls().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));

  ui.QueueSaveAsFile(teskcore::utility::UTF16String(path.u16string()));
  press();
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // A header of five 32-bit integers, 20 bytes, then 3 frames * 2 tracks * 16 bytes makes 116.
  ASSERT_EQ(bytes.size(), 20u + 3 * 2 * 16);
  std::int32_t header[5];
  std::memcpy(header, bytes.data(), sizeof header);
  // The last two numbers are the frame count and the track count.
  EXPECT_EQ((std::vector<std::int32_t>(header, header + 5)), (std::vector<std::int32_t>{-11, -1, 0, 3, 2}));
  for (int frame = 0; frame < 3; ++frame) {
    for (int slot = 0; slot < 2; ++slot) {
      float xy[2];
      std::int32_t status;
      // Records run frame by frame, with the slots of a frame side by side: frame 1, slot 1 begins
      // at 20 + 3 * 16 = 68. The position fills the first 8 bytes and the status the next 4.
      const char* record = bytes.data() + 20 + (frame * 2 + slot) * 16;
      // Copied out because a char buffer carries no promise of alignment for floats or integers.
      std::memcpy(xy, record, sizeof xy);
      std::memcpy(&status, record + 8, sizeof status);
      EXPECT_EQ(xy[0], 10.0f + slot);
      EXPECT_EQ(xy[1], 20.0f + frame);
      // The status is 1 in the frame where a track starts, here frame 0, and 0 in the frames that
      // continue it.
      EXPECT_EQ(status, frame == 0 ? 1 : 0);
    }
  }
  std::filesystem::remove(path);
  // The scripted dialogs are shared through Instance(), so their record is cleared for later
  // tests.
  ui.Reset();
}

}  // namespace
}  // namespace vistrel::testing
