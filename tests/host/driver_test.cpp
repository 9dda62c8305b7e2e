// The driver against a loaded plug-in (the trivial effect) and an effect
// linked into the test (the probe): command order, pixels, sequence data
// through flatten and restore, smart check-outs, arbitrary data, events.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host/Driver.h"
#include "host/Footage.h"
#include "host/ScriptRunner.h"
#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

std::vector<int32_t> CommandsInLog(const host::Host& host) {
  std::vector<int32_t> commands;
  for (const auto& line : const_cast<host::Host&>(host).Log().Entries())
    if (line.rfind("command ", 0) == 0) commands.push_back(std::stoi(line.substr(8)));
  return commands;
}

TEST(TrivialEffect, RegistersOnceWithItsArguments) {
  host::Host host;
  std::string error;
  const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  const driver::Registration& r = module->GetRegistration();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.name_key, "$$$/QX/Effect/Name/Trivial=Trivial");
  EXPECT_EQ(r.match_name, "ZNTR Trivial");
  EXPECT_EQ(r.category_key, "$$$/Quarrim/FiltersAndEffects/Category/Test=Test");
  EXPECT_EQ(r.entry_point_name, "EffectMainExtra");
  EXPECT_EQ(r.kind, 0x65464b54);
  EXPECT_EQ(r.v1, 13);
  EXPECT_EQ(r.v2, 17);
  EXPECT_EQ(r.v3, 9);
  EXPECT_NE(r.host, nullptr);
  EXPECT_EQ(module->RegistrationResult(), 0);
}

TEST(TrivialEffect, CommandsPixelsAndACounterThatSurvivesFlatten) {
  host::Host host;
  std::string error;
  const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  driver::Driver d(host, *module);
  ASSERT_TRUE(d.GlobalSetup().Ok());
  driver::Instance& instance = d.Apply(driver::AddFootageLayer(host, 6, 4, 3, 30));
  ASSERT_EQ(instance.effect->params.size(), 2u);
  EXPECT_STREQ(instance.effect->params[1].def.name, "Grey");

  ASSERT_TRUE(d.SetParam(instance, 1, 0.2).Ok());  // 0.2 · 255 = 51
  const driver::CommandResult r = d.Render(instance, 16);
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.image.width, 6);
  for (const auto& p : r.image.pixels) {
    EXPECT_FLOAT_EQ(p.alpha, 1.0f);
    EXPECT_NEAR(p.red * 255, 51, 0.01);
  }
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(d.Idle(instance).Ok());
  const LF_Handle live = instance.sequence_data;
  LF_Handle copy = nullptr;
  ASSERT_TRUE(d.FlatCopy(instance, &copy).Ok());
  EXPECT_EQ(instance.sequence_data, live);
  ASSERT_NE(copy, nullptr);
  host.Utils()->dispose_handle(copy);
  ASSERT_TRUE(d.Flatten(instance).Ok());
  EXPECT_NE(instance.sequence_data, live);
  ASSERT_TRUE(d.Restore(instance).Ok());
  EXPECT_EQ(d.Idle(instance).message, "Trivial idle polls: 3");
  ASSERT_TRUE(d.Remove(instance).Ok());
  ASSERT_TRUE(d.GlobalSetdown().Ok());
  EXPECT_EQ(CommandsInLog(host), (std::vector<int32_t>{1, 4, 5, 13, 10, 11, 27, 27, 28, 7, 6, 27, 8, 3}));
  EXPECT_TRUE(host.EndRun().empty());
  EXPECT_TRUE(host.GetLedger().Flags().empty());
}

TEST(TrivialEffect, ScriptRunsCleanly) {
  host::Host host;
  std::string error;
  const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  driver::Driver d(host, *module);
  std::ifstream script(TRIVIAL_SCRIPT_PATH);
  ASSERT_TRUE(script.good());
  std::ostringstream out;
  EXPECT_EQ(driver::RunScript(d, script, out, {}), 0) << out.str();
  EXPECT_NE(out.str().find("ledger: balanced"), std::string::npos);
  EXPECT_NE(out.str().find("command 11 -> 13 flags 0x100 \"Not able to acquire QXFX Suite.\""), std::string::npos);
}

TEST(TrivialEffect, AFailedExpectationOrAnUnexpectedErrorFailsTheScript) {
  for (const char* text : {"footage 4 4 1\napply\nidle\nexpect message nothing like this\n",
                           "footage 4 4 1\napply\nfail 1 7 acquire LF World Suite 2\nrender\n"}) {
    host::Host host;
    std::string error;
    const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    driver::Driver d(host, *module);
    std::istringstream script(text);
    std::ostringstream out;
    EXPECT_EQ(driver::RunScript(d, script, out, {}), 1) << out.str();
    // Even a failed run gives everything back.
    EXPECT_NE(out.str().find("ledger: balanced"), std::string::npos) << out.str();
  }
}

// A word that is no number once read as 0, or as the value before it.
TEST(TrivialEffect, ABadNumberInAScriptNamesItsLineAndWord) {
  const struct {
    const char* script;
    const char* failure;
  } cases[] = {
      {"footage 4 4 1\napply\nidle 2x\n", "fail: line 3: bad number \"2x\""},
      {"footage 4 4 1\napply\n\nparam 1 fifty\n", "fail: line 4: bad number \"fifty\""},
      {"footage 4 4 1\napply\ntime 99999999999\n", "fail: line 3: bad number \"99999999999\""},
      {"footage 4 4 1\napply\nidle\nexpect error\n", "fail: line 4: missing error code"},
      {"footage four 4 1\n", "fail: line 1: bad number \"four\""},
      {"footage 4 4 1\napply\nidle -3\n", "fail: line 3: bad count -3"},
  };
  for (const auto& c : cases) {
    host::Host host;
    std::string error;
    const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    driver::Driver d(host, *module);
    std::istringstream script(c.script);
    std::ostringstream out;
    EXPECT_EQ(driver::RunScript(d, script, out, {}), 1) << out.str();
    EXPECT_NE(out.str().find(c.failure), std::string::npos) << out.str();
  }
}

// ---- The probe: an effect linked into the test.

struct ProbeState {
  bool check_out_unrequested = false;
  int32_t clicks = 0;
};
ProbeState g_probe;

constexpr int16_t kArbId = 305;

LF_Handle NewValue(LF_InData* in, uint32_t v) {
  const LF_Handle h = in->utils->new_handle(sizeof v);
  std::memcpy(in->utils->lock_handle(h), &v, sizeof v);
  in->utils->unlock_handle(h);
  return h;
}

uint32_t ReadValue(LF_InData* in, LF_Handle h) {
  uint32_t v = 0;
  std::memcpy(&v, in->utils->lock_handle(h), sizeof v);
  in->utils->unlock_handle(h);
  return v;
}

LF_Err Arbitrary(LF_InData* in, LF_ArbitraryDataExtra* e) {
  if (e->id != kArbId) return LF_Err_NONE;
  switch (e->which_function) {
    case LF_Arbitrary_NEW_FUNC: *e->u.new_func_params.arb_out = NewValue(in, 0); break;
    case LF_Arbitrary_DISPOSE_FUNC: in->utils->dispose_handle(e->u.dispose_func_params.arb); break;
    case LF_Arbitrary_COPY_FUNC:
      *e->u.copy_func_params.destination_out = NewValue(in, ReadValue(in, e->u.copy_func_params.source));
      break;
    case LF_Arbitrary_FLAT_SIZE_FUNC: *e->u.flat_size_func_params.flat_size_out = sizeof(uint32_t); break;
    case LF_Arbitrary_FLATTEN_FUNC: {
      const uint32_t v = ReadValue(in, e->u.flatten_func_params.arb);
      std::memcpy(e->u.flatten_func_params.flat_data, &v, sizeof v);
      break;
    }
    case LF_Arbitrary_UNFLATTEN_FUNC: {
      uint32_t v = 0;
      std::memcpy(&v, e->u.unflatten_func_params.flat_data, sizeof v);
      *e->u.unflatten_func_params.arb_out = NewValue(in, v);
      break;
    }
    case LF_Arbitrary_COMPARE_FUNC:
      *e->u.compare_func_params.result_out =
          ReadValue(in, e->u.compare_func_params.first) == ReadValue(in, e->u.compare_func_params.second) ? 0 : 1;
      break;
    default: break;
  }
  return LF_Err_NONE;
}

LF_Err ProbeEntry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_LayerWorld*, void* extra) {
  switch (command) {
    case LF_Command_PARAMS_SETUP: {
      LF_ParamDef def;
      std::memset(&def, 0, sizeof def);
      def.head.id = 305;
      def.param_type = LF_Param_ARBITRARY_DATA;
      def.u.arbitrary.id = kArbId;
      def.u.arbitrary.default_value = NewValue(in, 0);
      out->num_params = 2;
      return in->host.add_param(in->effect_ref, -1, &def);
    }
    case LF_Command_USER_CHANGED_PARAM: {
      const LF_Handle value = params[1]->u.arbitrary.value;
      const uint32_t v = 42;
      std::memcpy(in->utils->lock_handle(value), &v, sizeof v);
      in->utils->unlock_handle(value);
      params[1]->head.change_flags = LF_ChangeFlag_CHANGED_VALUE;
      return LF_Err_NONE;
    }
    case LF_Command_ARBITRARY_CALLBACK: return Arbitrary(in, static_cast<LF_ArbitraryDataExtra*>(extra));
    case LF_Command_UPDATE_PARAMS_UI: {
      // Everything a command can hand the host besides its records.
      const void* table = nullptr;
      in->basic_suite->AcquireSuite(LF_PARAMUTILSSUITE3_NAME, 3, &table);
      LF_ParamDef def = *params[1];
      def.ui_flags = LF_ParamUI_DISABLED;
      std::strcpy(def.name, "Average Error: -");
      LF_Err e = static_cast<const LF_ParamUtilsSuite3*>(table)->update_param_ui(in->effect_ref, 1, &def);
      in->basic_suite->ReleaseSuite(LF_PARAMUTILSSUITE3_NAME, 3);
      in->basic_suite->AcquireSuite(LF_QXADVAPPSUITE1_NAME, 1, &table);
      if (!e) e = static_cast<const LF_QXAdvAppSuite1*>(table)->info_draw_text3("Camera Tracking finished:", "footage", nullptr);
      in->basic_suite->ReleaseSuite(LF_QXADVAPPSUITE1_NAME, 1);
      in->basic_suite->AcquireSuite(LF_QXAPPSUITE6_NAME, 6, &table);
      const LF_Rect rect{-20000, 0, 5, 7};
      if (!e) e = static_cast<const LF_QXAppSuite6*>(table)->set_cursor(112);
      if (!e) e = static_cast<const LF_QXAppSuite6*>(table)->invalidate_rect(nullptr, &rect);
      in->basic_suite->ReleaseSuite(LF_QXAPPSUITE6_NAME, 6);
      out->out_flags |= LF_OutFlag_FORCE_RERENDER;
      return e;
    }
    case LF_Command_SMART_PRE_RENDER: {
      auto* pre = static_cast<LF_PreRenderExtra*>(extra);
      LF_CheckoutResult result;
      return pre->callbacks->checkout_layer(in->effect_ref, 0, 1, &pre->input->output_request, in->current_time,
                                     in->time_step, in->time_scale, &result);
    }
    case LF_Command_SMART_RENDER: {
      auto* smart = static_cast<LF_SmartRenderExtra*>(extra);
      LF_World* world = nullptr;
      if (g_probe.check_out_unrequested) smart->callbacks->checkout_layer_pixels(in->effect_ref, 5, &world);
      if (const LF_Err e = smart->callbacks->checkout_layer_pixels(in->effect_ref, 1, &world)) return e;
      if (world) smart->callbacks->checkin_layer_pixels(in->effect_ref, 1);
      return LF_Err_NONE;
    }
    case LF_Command_EVENT: {
      auto* event = static_cast<LF_EventExtra*>(extra);
      if (event->event_type == LF_Event_NEW_CONTEXT) {
        event->context->plugin_data = new int32_t(event->context->panel_type + 100);
      } else if (event->event_type == LF_Event_CLOSE_CONTEXT) {
        delete static_cast<int32_t*>(event->context->plugin_data);
        event->context->plugin_data = nullptr;
      } else if (event->event_type == LF_Event_DRAW) {
        LF_Matrix3 m;
        if (const LF_Err e = event->callbacks.get_layer_to_comp_xform(event->callbacks.refcon, event->context, in->current_time,
                                                                in->time_scale, &m))
          return e;
        LF_FixedPoint p{2 * 65536, 3 * 65536};
        if (const LF_Err e = event->callbacks.layer_to_comp(event->callbacks.refcon, event->context, in->current_time,
                                                      in->time_scale, &p))
          return e;
        LF_FixedPoint q = p;
        if (const LF_Err e = event->callbacks.comp_to_layer(event->callbacks.refcon, event->context, in->current_time,
                                                      in->time_scale, &q))
          return e;
        std::snprintf(out->return_msg, sizeof out->return_msg, "%g %g %g %g %g", m[2][0], p.x / 65536.0,
                      p.y / 65536.0, q.x / 65536.0, q.y / 65536.0);
      } else if (event->event_type == LF_Event_CLICK) {
        LF_FixedPoint p{event->u.click.screen_point.h * 65536, event->u.click.screen_point.v * 65536};
        if (const LF_Err e = event->callbacks.frame_to_source(event->callbacks.refcon, event->context, &p)) return e;
        event->u.click.continue_refcon[0] = p.x;
        event->u.click.continue_refcon[1] = p.y;
        event->u.click.continue_refcon[2] = ++g_probe.clicks;
        event->event_out_flags = LF_EventOut_HANDLED;
      } else if (event->event_type == LF_Event_DRAG && event->u.click.last_time) {
        std::snprintf(out->return_msg, sizeof out->return_msg, "%lld %lld %lld",
                      static_cast<long long>(event->u.click.continue_refcon[0]),
                      static_cast<long long>(event->u.click.continue_refcon[1]),
                      static_cast<long long>(event->u.click.continue_refcon[2]));
      }
      return LF_Err_NONE;
    }
    default: return LF_Err_NONE;
  }
}

LF_Err ProbeRegistration(void* host, LF_RegisterCallback callback, void*, void*) {
  return callback(host, "$$$/Probe=Probe", "ZNTR Probe", "$$$/Category=Test", "ProbeEntry", 0x65464b54, 13, 17, 9);
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_probe = {};
    std::string error;
    module_ = driver::Module::FromPointers(&ProbeRegistration, &ProbeEntry, &error);
    ASSERT_NE(module_, nullptr) << error;
    driver_ = std::make_unique<driver::Driver>(host_, *module_);
    instance_ = &driver_->Apply(driver::AddFootageLayer(host_, 4, 4, 2, 25));
  }
  void TearDown() override {
    if (driver_ && instance_) {
      EXPECT_TRUE(driver_->Remove(*instance_).Ok());
      EXPECT_TRUE(host_.EndRun().empty());
    }
  }
  uint32_t ValueOf(LF_Handle h) {
    uint32_t v = 0;
    std::memcpy(&v, host_.Handles().Lock(h), sizeof v);
    host_.Handles().Unlock(h);
    return v;
  }

  host::Host host_;
  std::unique_ptr<driver::Module> module_;
  std::unique_ptr<driver::Driver> driver_;
  driver::Instance* instance_ = nullptr;
};

TEST_F(ProbeTest, ArbitraryValueSurvivesFlattenAndRestoreWithHandlesBalanced) {
  LF_ParamDef& def = instance_->effect->params[1].def;
  ASSERT_NE(def.u.arbitrary.value, nullptr);
  EXPECT_NE(def.u.arbitrary.value, def.u.arbitrary.default_value);
  ASSERT_TRUE(driver_->PressButton(*instance_, 1).Ok());
  EXPECT_EQ(ValueOf(def.u.arbitrary.value), 42u);
  const size_t handles_before = host_.Handles().Count();

  ASSERT_TRUE(driver_->Flatten(*instance_).Ok());
  EXPECT_EQ(def.u.arbitrary.value, nullptr);
  EXPECT_EQ(host_.Handles().Count(), handles_before - 1);
  ASSERT_TRUE(driver_->Restore(*instance_).Ok());
  ASSERT_NE(def.u.arbitrary.value, nullptr);
  EXPECT_EQ(ValueOf(def.u.arbitrary.value), 42u);
  EXPECT_EQ(host_.Handles().Count(), handles_before);

  const LF_ArbitraryH copy = driver_->ArbitraryCopy(*instance_, kArbId, def.u.arbitrary.value);
  EXPECT_EQ(driver_->ArbitraryCompare(*instance_, kArbId, copy, def.u.arbitrary.value), 0);
  EXPECT_EQ(driver_->ArbitraryCompare(*instance_, kArbId, copy, def.u.arbitrary.default_value), 1);
  EXPECT_TRUE(driver_->ArbitraryDispose(*instance_, kArbId, copy).Ok());
}

TEST_F(ProbeTest, CheckingOutAnUnrequestedIdIsFlagged) {
  ASSERT_TRUE(driver_->SmartRender(*instance_, 8).Ok());
  EXPECT_TRUE(host_.GetLedger().Flags().empty());
  g_probe.check_out_unrequested = true;
  const driver::CommandResult r = driver_->SmartRender(*instance_, 8);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.unbalanced.empty());
  ASSERT_EQ(host_.GetLedger().Flags().size(), 1u);
  EXPECT_EQ(host_.GetLedger().Flags()[0], "check-out of unrequested id 5");
}

TEST_F(ProbeTest, TheResultCarriesCursorRedrawInfoLinesAndParameterUpdates) {
  const driver::CommandResult r = driver_->Run(*instance_, LF_Command_UPDATE_PARAMS_UI);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.out_flags, LF_OutFlag_FORCE_RERENDER);
  EXPECT_EQ(r.cursor, 112);
  ASSERT_EQ(r.redraw_rects.size(), 1u);
  EXPECT_EQ(r.redraw_rects[0].left, -20000);
  EXPECT_EQ(r.redraw_rects[0].bottom, 7);
  EXPECT_EQ(r.info_lines, (std::vector<std::string>{"Camera Tracking finished:", "footage", ""}));
  ASSERT_EQ(r.param_updates.size(), 1u);
  EXPECT_EQ(r.param_updates[0].first, 1);
  EXPECT_STREQ(r.param_updates[0].second.name, "Average Error: -");
  // The host keeps the new name and interface flags.
  EXPECT_STREQ(instance_->effect->params[1].def.name, "Average Error: -");
  EXPECT_EQ(instance_->effect->params[1].def.ui_flags, LF_ParamUI_DISABLED);
  // The next command starts with an empty trace.
  const driver::CommandResult next = driver_->Idle(*instance_);
  EXPECT_EQ(next.cursor, -1);
  EXPECT_TRUE(next.info_lines.empty());
}

TEST_F(ProbeTest, ThePluginWordLivesFromNewContextToCloseContext) {
  ASSERT_TRUE(driver_->NewContext(*instance_).Ok());
  ASSERT_NE(instance_->panel.record.plugin_data, nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(instance_->panel.record.plugin_data), 100);
  ASSERT_TRUE(driver_->CloseContext(*instance_).Ok());
  EXPECT_EQ(instance_->panel.record.plugin_data, nullptr);
}

TEST_F(ProbeTest, LayerToCompositionTransformAndItsInverse) {
  // Scale 2 and translate (10, -5): (2, 3) goes to (14, 1) and back.
  instance_->panel.layer_to_comp[0][0] = 2;
  instance_->panel.layer_to_comp[1][1] = 2;
  instance_->panel.layer_to_comp[2][0] = 10;
  instance_->panel.layer_to_comp[2][1] = -5;
  const driver::CommandResult r = driver_->Draw(*instance_, {0, 0, 4, 4});
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.message, "10 14 1 2 3");
}

TEST_F(ProbeTest, DragsGetTheContinuationWordsOfTheirPress) {
  instance_->panel.zoom = 2.0;
  instance_->panel.offset_x = 10.0;
  instance_->panel.offset_y = -4.0;
  const driver::CommandResult click = driver_->Click(*instance_, 30, 16, 0);
  EXPECT_EQ(click.event_out_flags, LF_EventOut_HANDLED);
  ASSERT_TRUE(driver_->Drag(*instance_, 31, 17, false).Ok());
  const driver::CommandResult last = driver_->Drag(*instance_, 32, 18, true);
  // (30 - 10) / 2 = 10 and (16 + 4) / 2 = 10 layer pixels, in 16.16.
  EXPECT_EQ(last.message, "655360 655360 1");
}

// An effect whose idle poll locks its sequence data and never unlocks it.
LF_Err LeakyEntry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef**, LF_LayerWorld*, void*) {
  if (command == LF_Command_SEQUENCE_SETUP) out->sequence_data = in->utils->new_handle(4);
  if (command == LF_Command_IDLE_POLL) in->utils->lock_handle(in->sequence_data);
  if (command == LF_Command_SEQUENCE_SETDOWN) {
    in->utils->dispose_handle(in->sequence_data);
    out->sequence_data = nullptr;
  }
  return LF_Err_NONE;
}

TEST(StrictMode, ACommandThatLeavesALockOpenFails) {
  for (const bool strict : {false, true}) {
    host::Host host;
    host.GetSettings().strict = strict;
    std::string error;
    const auto module = driver::Module::FromPointers(&ProbeRegistration, &LeakyEntry, &error);
    ASSERT_NE(module, nullptr) << error;
    driver::Driver d(host, *module);
    driver::Instance& instance = d.Apply(driver::AddFootageLayer(host, 2, 2, 1, 25));
    const driver::CommandResult r = d.Idle(instance);
    ASSERT_EQ(r.unbalanced.size(), 1u);
    EXPECT_EQ(r.unbalanced[0], "handle lock of a handle of 4 bytes");
    EXPECT_EQ(r.error, strict ? LF_Err_UNBALANCED : LF_Err_NONE);
    EXPECT_TRUE(d.Remove(instance).Ok());
    EXPECT_TRUE(host.EndRun().empty());
  }
}

}  // namespace
}  // namespace lumora::testing
