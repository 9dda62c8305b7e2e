// Parameters: add-param appends and keeps its own copy of the texts;
// check-out hands a copy (the input layer as the frame holding the time)
// and check-in gives it back.
#include <gtest/gtest.h>

#include <cstring>

#include "HostFixture.h"
#include "host/Footage.h"

namespace lumora::testing {
namespace {

// Index 0 already belongs to the input layer when the effect is added, so the appended popup lands
// at index 1 and the list has two entries.
TEST_F(HostTest, AddParamAppendsAndCopiesItsTexts) {
  host::EffectInstance& effect = host_.AddEffect(0);
  std::string names = "Fixed Angle of View|Variable Zoom|(-|Specify Angle of View";
  LF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.head.id = 403;
  def.param_type = LF_Param_POPUP;
  std::strcpy(def.name, "Shot Type");
  def.u.popup.value = 1;
  def.u.popup.num_choices = 4;
  def.u.popup.default_value = 1;
  def.u.popup.names = names.c_str();
  ASSERT_EQ(host_.Callbacks().add_param(host_.RefOf(effect), -1, &def), LF_Err_NONE);
  // The new text has the same length, so the bytes are overwritten in place where
  // def.u.popup.names still points. A host that had kept the pointer instead of a copy would now
  // show only '#'.
  names.assign(names.size(), '#');  // the plug-in's buffer changes afterwards
  ASSERT_EQ(effect.params.size(), 2u);
  EXPECT_STREQ(effect.params[1].def.u.popup.names, "Fixed Angle of View|Variable Zoom|(-|Specify Angle of View");

  LF_ParamDef out;
  std::memset(&out, 0, sizeof out);
  ASSERT_EQ(host_.Callbacks().checkout_param(host_.RefOf(effect), 1, 0, 1, 25, &out), LF_Err_NONE);
  EXPECT_EQ(out.head.change_flags, 0);
  EXPECT_EQ(out.u.popup.value, 1);
  EXPECT_STREQ(out.name, "Shot Type");
  EXPECT_EQ(host_.Callbacks().checkin_param(host_.RefOf(effect), &out), LF_Err_NONE);
  // A definition can be checked in once for each check-out. The second attempt must return an
  // error and also leave exactly one flag in the ledger.
  EXPECT_NE(host_.Callbacks().checkin_param(host_.RefOf(effect), &out), LF_Err_NONE);
  EXPECT_EQ(host_.GetLedger().Flags().size(), 1u);
  EXPECT_EQ(host_.Callbacks().checkout_param(host_.RefOf(effect), 2, 0, 1, 25, &out), LF_Err_NOT_FOUND);
  EXPECT_EQ(host_.Callbacks().checkout_param(host_.RefOf(effect), 1, 0, 1, 25, nullptr), LF_Err_BAD_PARAMETER);
}

TEST_F(HostTest, TheInputLayerIsTheFrameHoldingTheTime) {
  const int32_t layer = driver::AddFootageLayer(host_, 4, 2, 10, 25);
  host::EffectInstance& effect = host_.AddEffect(layer);
  struct Case { int32_t time; uint32_t scale; int32_t frame; };
  // The expected frame is time / scale * 25 rounded down, then held to the last of the ten frames.
  // So 7/50 gives 3.5 and frame 3, 119/1000 gives 2.975 and frame 2, and 1000/25 gives 1000, which
  // ends at frame 9.
  for (const Case c : {Case{0, 25, 0}, Case{3, 25, 3}, Case{7, 50, 3}, Case{1000, 25, 9}, Case{119, 1000, 2}}) {
    LF_ParamDef out;
    ASSERT_EQ(host_.Callbacks().checkout_param(host_.RefOf(effect), 0, c.time, 1, c.scale, &out), LF_Err_NONE);
    ASSERT_NE(out.u.layer, nullptr);
    EXPECT_EQ(out.u.layer->width, 4);
    // The footage carries its frame number in blue as frame / 10. Neighbouring frames differ by
    // 0.1, far more than the 1/255 tolerance, so a wrong frame can't pass.
    EXPECT_NEAR(host::images::Read(*out.u.layer, 0, 0).blue, c.frame / 10.0f, 1.0f / 255) << c.time << "/" << c.scale;
    ASSERT_EQ(host_.Callbacks().checkin_param(host_.RefOf(effect), &out), LF_Err_NONE);
  }
  EXPECT_TRUE(Outstanding().empty());
}

}  // namespace
}  // namespace lumora::testing
