#include <gtest/gtest.h>

#include <string>

#include "qel/effect/DebugFlags.h"
#include "teskcore/debug/DebugDatabase.h"
#include "tests/analysis_effect/analysis_fixture.h"
#include "tests/support/debug_flags_reset.h"

namespace vistrel::testing {
namespace {

namespace fx = qel::analysis::effect;
using fx::AnalysisEffect;

// Shows or hides the experimental parameters for one test.
class ExperimentalParams {
 public:
  explicit ExperimentalParams(bool shown) {
    teskcore::debug::DebugDatabase::Instance().SetEntry("ShowExperimentalEffectParameters", shown ? "true" : "false");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
  }
  ~ExperimentalParams() {
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("ShowExperimentalEffectParameters");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
  }
};

struct Definition {
  int32_t index;  // in the test effect
  int32_t host_id;
  int32_t type;
  int32_t flags;
  int32_t ui_flags;
  const char* name;
  const char* label;  // buttons and checkboxes
  double value;       // slider value or checkbox value
  float valid_min, valid_max, slider_min, slider_max;
  int16_t precision;
  int16_t display_flags;
};

constexpr int32_t kButton = LF_Param_BUTTON;
constexpr int32_t kBox = LF_Param_CHECKBOX;
constexpr int32_t kSlider = LF_Param_FLOAT_SLIDER;

const Definition kDefinitions[] = {
    {1, 1, kButton, 0x140, 0, "", "Analyze", 0, 0, 0, 0, 0, 0, 0},
    {2, 11, kButton, 0x140, 0x20, "", "Cancel", 0, 0, 0, 0, 0, 0, 0},
    {16, 36, kBox, 0x142, 0, "Detailed Analysis", "", 0, 0, 0, 0, 0, 0, 0},
    {17, 306, kBox, 0x102, 0, "Auto-delete Points Across Time", "", 1, 0, 0, 0, 0, 0, 0},
    {23, 102, kSlider, 0x40, 0, "Max Count, 0=auto", nullptr, 0, 0, 9999, 100, 2000, 0, 0},
    {24, 110, kBox, 0x40, 0, "Presmoothing", "", 1, 0, 0, 0, 0, 0, 0},
    {25, 111, kSlider, 0x40, 0, "Presmoothing Factor", nullptr, 0.1f, 0.001f, 2, 0.001f, 1, 2, 0},
    {26, 113, kSlider, 0x40, 0, "Eigen Ratio Threshold", nullptr, 15, 0, 100, 0, 100, 2, 0},
    {27, 104, kSlider, 0x40, 0, "Selector X Radius, 0=auto", nullptr, 0, 0, 200, 1, 50, 0, 0},
    {28, 105, kSlider, 0x40, 0, "Selector Y Radius, 0=auto", nullptr, 0, 0, 200, 1, 50, 0, 0},
    {29, 106, kSlider, 0x40, 0, "Border Width to Avoid (pixels)", nullptr, 12, 1, 2000, 1, 120, 0, 0},
    {30, 108, kSlider, 0x40, 0, "min_eig", nullptr, 1, 1, 10000, 1, 100, 1, 0},
    {31, 109, kSlider, 0x40, 0, "max_eig", nullptr, 6000, 1, 10000, 4000, 10000, 1, 0},
    {32, 107, kSlider, 0x40, 0, "Threshold (screens out weak)", nullptr, 0.01f, 0.001f, 1, 0.01f, 1, 2, 0},
    {33, 103, kSlider, 0x40, 0, "Min Spacing (pixels), 0=auto", nullptr, 0, 0, 200, 0, 50, 0, 0},
    {34, 123, kSlider, 0x40, 0, "Pyramidal Levels", nullptr, 5, 1, 10, 1, 10, 0, 0},
    {35, 124, kSlider, 0x40, 0, "Tracker X Radius, 0=auto", nullptr, 0, 0, 50, 1, 30, 0, 0},
    {36, 125, kSlider, 0x40, 0, "Tracker Y Radius, 0=auto", nullptr, 0, 0, 50, 1, 30, 0, 0},
    {37, 120, kSlider, 0x40, 0, "Max Iterations", nullptr, 25, 1, 100, 1, 30, 0, 0},
    {38, 121, kSlider, 0x40, 0, "Tolerance Translation", nullptr, 0.1f, 0, 10, 0, 1, 2, 0},
    {39, 126, kSlider, 0x40, 0, "Color Correction Trans (0,2)", nullptr, 0, 0, 2, 0, 2, 0, 0},
    {40, 128, kBox, 0x40, 0, "Affine Verification", "", 1, 0, 0, 0, 0, 0, 0},
    {41, 122, kSlider, 0x40, 0, "Tolerance Affine", nullptr, 0.05f, 0, 10, 0, 1, 2, 0},
    {42, 129, kSlider, 0x40, 0, "Tolerance Color Lambda", nullptr, 0.05f, 0, 10, 0, 1, 2, 0},
    {43, 130, kSlider, 0x40, 0, "Tolerance Color Delta", nullptr, 1, 0, 255, 0, 10, 2, 0},
    {44, 127, kSlider, 0x40, 0, "Color Correction Affine (0,2)", nullptr, 2, 0, 2, 0, 2, 0, 0},
    {45, 131, kSlider, 0x40, 0, "Tolerance Min Corr., 0=auto", nullptr, 0, -1, 1, 0, 1, 2, 0},
    {46, 133, kSlider, 0x40, 0, "Tolerance Primary Color, 0=off", nullptr, 5, 0, 255, 0, 64, 2, 0},
    {51, 295, kSlider, 0x40, 0, "Prekill tracks shorter than:", nullptr, 5, 0, 200, 0, 50, 0, 0},
    {52, 290, kButton, 0x140, 0, "", "Save TRK file", 0, 0, 0, 0, 0, 0, 0},
    {56, 307, kBox, 0x102, 0, "Show Auto-deleted points", "", 0, 0, 0, 0, 0, 0, 0},
    {57, 299, kSlider, 0x40, 0, "Auto-Delete Radius", nullptr, 0, 0, 20000, 0, 50, 0, 0},
    {58, 298, kSlider, 0x40, 0, "Auto-Delete Radius Decay", nullptr, 95, 0, 100, 0, 95, 0, 1},
    {59, 294, kSlider, 0x40, 0, "Auto-Delete Heading Tolerance", nullptr, 30, 0, 180, 0, 90, 0, 0},
};

class DefinitionTest : public AnalysisEffectTest, public ::testing::WithParamInterface<Definition> {};

TEST_P(DefinitionTest, HostReceivesTheDefinition) {
  const Definition& d = GetParam();
  ExperimentalParams shown(true);
  SetUp();
  ASSERT_EQ(effect->params.size(), 61u);
  const lumora::host::ParamSlot& slot = effect->params.at(d.index);
  const LF_ParamDef& def = slot.def;
  EXPECT_EQ(def.head.id, d.host_id);
  EXPECT_EQ(def.param_type, d.type);
  EXPECT_EQ(def.flags, d.flags);
  EXPECT_EQ(def.ui_flags, d.ui_flags);
  EXPECT_STREQ(def.name, d.name);
  if (d.label != nullptr) {
    EXPECT_EQ(slot.text, d.label);
  }
  if (d.type == kBox) {
    EXPECT_EQ(def.u.checkbox.value, d.value);
    EXPECT_EQ(def.u.checkbox.default_value, d.value);
  } else if (d.type == kSlider) {
    const LF_FloatSliderDef& fs = def.u.slider;
    EXPECT_FLOAT_EQ(static_cast<float>(fs.value), static_cast<float>(d.value));
    EXPECT_FLOAT_EQ(fs.default_value, static_cast<float>(d.value));
    EXPECT_FLOAT_EQ(fs.valid_min, d.valid_min);
    EXPECT_FLOAT_EQ(fs.valid_max, d.valid_max);
    EXPECT_FLOAT_EQ(fs.slider_min, d.slider_min);
    EXPECT_FLOAT_EQ(fs.slider_max, d.slider_max);
    EXPECT_EQ(fs.precision, d.precision);
    EXPECT_EQ(fs.display_flags, d.display_flags);
    EXPECT_FLOAT_EQ(fs.curve_tolerance, 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(Framework, DefinitionTest, ::testing::ValuesIn(kDefinitions),
                         [](const auto& param_info) { return "Index" + std::to_string(param_info.param.index); });

TEST_F(AnalysisEffectTest, DeletedPointsParameterHasAnEmptyValueHandle) {
  SetUp();
  const LF_ParamDef& def = Param(20);
  EXPECT_EQ(def.head.id, 305);
  EXPECT_EQ(def.param_type, LF_Param_ARBITRARY_DATA);
  EXPECT_EQ(def.flags, 0x102);
  EXPECT_EQ(def.ui_flags, 0x202);
  EXPECT_EQ(def.ui_width, 10);
  EXPECT_EQ(def.ui_height, 10);
  EXPECT_STREQ(def.name, "AnalysisDeletedTrackPoints");
  EXPECT_EQ(def.u.arbitrary.id, 305);
  EXPECT_EQ(def.u.arbitrary.value, nullptr);
  ASSERT_NE(def.u.arbitrary.default_value, nullptr);
  auto* slot = static_cast<qel::analysis::effect::DeletedTrackPoints**>(in.utils->lock_handle(def.u.arbitrary.default_value));
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(*slot, nullptr);
  EXPECT_TRUE((*slot)->IsEmpty());
  in.utils->unlock_handle(def.u.arbitrary.default_value);
}

TEST_F(AnalysisEffectTest, StatusCounterAndIdsOutsideTheRange) {
  auto effect_object = Effect(4);
  const size_t before = effect->params.size();
  EXPECT_EQ(effect_object->AnalysisEffect::AddParam(-10001), 0);
  EXPECT_EQ(effect_object->AnalysisEffect::AddParam(-9964), 0);
  EXPECT_EQ(effect->params.size(), before);
  EXPECT_EQ(Acquires("LF QX Private Effect Suite 5"), 2u);
  EXPECT_EQ(Releases("LF QX Private Effect Suite 5"), 2u);

  EXPECT_EQ(effect_object->AnalysisEffect::AddParam(fx::kAnalysisStatusCounter), 0);
  const LF_ParamDef& def = effect->params.back().def;
  EXPECT_EQ(def.head.id, 302);
  EXPECT_EQ(def.flags, 0x102);
  EXPECT_EQ(def.ui_flags, 0x200);
  EXPECT_EQ(def.u.slider.value, 0.0);
  EXPECT_FLOAT_EQ(def.u.slider.valid_max, 2000000000.0f);
  EXPECT_FLOAT_EQ(def.u.slider.slider_max, 2000.0f);
}

// --- Records filled from hidden tuning parameters.

struct LayerCase {
  int32_t width, height;
  bool detailed;
  uint64_t max_count, spacing, radius;
  double min_correlation;
  float auto_delete_radius;
};

class RecordTest : public AnalysisEffectTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(RecordTest, AutomaticValuesFollowTheLayer) {
  const LayerCase& c = GetParam();
  ExperimentalParams hidden(false);
  in.width = c.width;
  in.height = c.height;
  SetUp();
  Param(16).u.checkbox.value = c.detailed ? 1 : 0;
  auto effect_object = Effect();
  solvix::tracking::lk_selector_parameters_t selector{};
  effect_object->GetFeatureSelectorParams(selector);
  EXPECT_EQ(selector.max_count, c.max_count);
  EXPECT_EQ(selector.spacing, c.spacing);
  EXPECT_EQ(selector.half_winx, c.radius);
  EXPECT_EQ(selector.half_winy, c.radius);
  EXPECT_EQ(selector.border, 12u);
  EXPECT_FLOAT_EQ(selector.threshold, 0.01f);
  EXPECT_FLOAT_EQ(selector.min_eig, 1.0f);
  EXPECT_FLOAT_EQ(selector.max_eig, 6000.0f);
  EXPECT_TRUE(selector.presmoothing);
  EXPECT_FLOAT_EQ(selector.presmooth_factor, 0.1f);
  EXPECT_FLOAT_EQ(selector.eig_ratio_threshold, 15.0f);

  qel::analysis::TrackerParameters tracker;
  tracker.kill_tracks_shorter_than = 99;
  effect_object->GetTrackerParams(tracker);
  EXPECT_EQ(tracker.max_iterations, 25u);
  EXPECT_FLOAT_EQ(tracker.tolerance_translation, 0.1f);
  EXPECT_FLOAT_EQ(tracker.tolerance_affine, 0.05f);
  EXPECT_EQ(tracker.pyramidal_levels, 5u);
  EXPECT_EQ(tracker.half_win_x, c.radius);
  EXPECT_EQ(tracker.half_win_y, c.radius);
  EXPECT_EQ(tracker.color_correction_translation, 0);
  EXPECT_EQ(tracker.color_correction_affine, 2);
  EXPECT_TRUE(tracker.affine_verification);
  EXPECT_FLOAT_EQ(tracker.tolerance_color_lambda, 0.05f);
  EXPECT_FLOAT_EQ(tracker.tolerance_color_delta, 1.0f);
  EXPECT_DOUBLE_EQ(tracker.tolerance_min_correlation, c.min_correlation);
  EXPECT_FLOAT_EQ(tracker.tolerance_primary_color_threshold, 5.0f);
  EXPECT_EQ(tracker.kill_tracks_shorter_than, 5);

  EXPECT_FLOAT_EQ(effect_object->GetAutoDeleteRadius(), c.auto_delete_radius);
  EXPECT_FLOAT_EQ(effect_object->GetAutoDeleteRadiusDecay(), 0.95f);
  EXPECT_FLOAT_EQ(effect_object->GetAutoDeleteHeadingTolerance(), 30.0f);
  EXPECT_TRUE(effect_object->GetAutoDeleteEnabled());
  EXPECT_FALSE(effect_object->GetShowAutoDeleted());
  // Hidden parameters are never taken out of the host.
  for (int index = 21; index <= 60; ++index) EXPECT_EQ(log().Count("checkout " + std::to_string(index)), 0u) << index;
}

INSTANTIATE_TEST_SUITE_P(Layers, RecordTest,
                         ::testing::Values(LayerCase{1920, 1080, false, 500, 29, 15, 0.7, 225},
                                           LayerCase{1920, 1080, true, 2000, 14, 20, 0.5, 300},
                                           LayerCase{1280, 720, false, 500, 19, 10, 0.7, 150},
                                           LayerCase{1280, 720, true, 2000, 10, 15, 0.5, 225},
                                           LayerCase{720, 480, false, 500, 12, 7, 0.7, 105},
                                           LayerCase{720, 480, true, 2000, 6, 12, 0.5, 180},
                                           // Tiny layers keep the spacing at 4 at least.
                                           LayerCase{64, 48, false, 500, 4, 7, 0.7, 105}),
                         [](const auto& param_info) {
                           const LayerCase& layer = param_info.param;
                           return std::to_string(layer.width) + "x" + std::to_string(layer.height) +
                                  (layer.detailed ? "Detailed" : "");
                         });

TEST_F(AnalysisEffectTest, ShownSlidersAreReadAndRounded) {
  ExperimentalParams shown(true);
  SetUp();
  for (const auto& [value, expected] : {std::pair{2.5, 3}, std::pair{2.49, 2}, std::pair{-0.7, 0}, std::pair{-1.6, -1}}) {
    Param(23).u.slider.value = value;
    EXPECT_EQ(Effect()->GetIntParam(fx::kMaxCount), expected) << value;
    EXPECT_EQ(Effect()->GetIntParam(23), expected) << value;
  }
  Param(58).u.slider.value = 95;
  EXPECT_FLOAT_EQ(Effect()->GetAutoDeleteRadiusDecay(), 0.95f);
  Param(57).u.slider.value = 40;
  EXPECT_FLOAT_EQ(Effect()->GetAutoDeleteRadius(), 40.0f);
  Param(24).u.checkbox.value = 0;
  solvix::tracking::lk_selector_parameters_t selector{};
  Effect()->GetFeatureSelectorParams(selector);
  EXPECT_FALSE(selector.presmoothing);
  EXPECT_GT(log().Count("checkout 23"), 0u);
}

TEST_F(AnalysisEffectTest, RefusedCheckoutIsThrown) {
  SetUp();
  host.Injector().Fail("checkout 16", 1, 7);
  try {
    Effect()->GetBoolParam(fx::kDetailedAnalysis);
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 7);
  }
}

}  // namespace
}  // namespace vistrel::testing
