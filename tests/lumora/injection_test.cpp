// Injected failures return their code from the chosen call, change nothing
// and show in the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "HostFixture.h"
#include "lumora/suites/CompositionSuites.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

// Plants a rule in the host's injector, makes the calls it names and checks the result, the state
// of the host and its log. In kCases the act function also checks what the failing call wrote:
// when an output was touched it returns a code other than the expected one, so a single comparison
// covers both. The second table, kNoneCases, does the same for calls that succeed but create
// nothing. Rules count matching calls from 1, so the number of calls a case makes is part of what
// is tested.
struct InjectionCase {
  const char* label;
  const char* call;  // the injected pattern
  int nth;
  LF_Err code;
  // Makes the calls; returns the result of the nth (0 for a null handle).
  std::function<LF_Err(host::Host&)> act;
  // True when the failing call left no trace in the host.
  std::function<bool(host::Host&)> unchanged;
};

// The host's handle for a layer is its id turned into a pointer, not an address. The flags 0x801
// are a value the layer case can recognise when it reads them back.
QXGP_LayerH AddLayer(host::Host& host) {
  host::Layer layer;
  layer.flags = 0x801;
  return reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(host.Comp().AddLayer(layer).id));
}

const InjectionCase kCases[] = {
    {"Acquire", "acquire LF World Suite 2", 1, 9,
     [](host::Host& host) -> LF_Err {
       // Starts as a non-null value, so a null afterwards shows that the failing call cleared it.
       // If it did not, act returns no error and the comparison with 9 fails.
       const void* suite = reinterpret_cast<const void*>(1);
       const LF_Err e = host.BasicSuite()->AcquireSuite(LF_WORLDSUITE2_NAME, 2, &suite);
       return suite == nullptr ? e : LF_Err_NONE;
     },
     [](host::Host& host) { return host.GetLedger().Outstanding({host::LedgerKind::kSuite}).empty(); }},
    {"ThirdLayerFlagsRead", "QXGP Layer Suite 13 fn10", 3, 7,
     [](host::Host& host) -> LF_Err {
       const void* table = nullptr;
       host.BasicSuite()->AcquireSuite(QXGP_LAYERSUITE13_NAME, 13, &table);
       const auto* suite = static_cast<const QXGP_LayerSuite13*>(table);
       const QXGP_LayerH layer = AddLayer(host);
       int32_t flags = 0;
       // The first two reads must work and return the real flags; the rule is set for the third.
       // Leaving early returns no error, which cannot be taken for the expected 7.
       for (int i = 0; i < 2; ++i) {
         if (suite->get_layer_flags(layer, &flags) != LF_Err_NONE || flags != 0x801) return LF_Err_NONE;
       }
       // A mark the layer's flags cannot match; it has to survive the failing read.
       flags = -1;
       const LF_Err e = suite->get_layer_flags(layer, &flags);
       host.BasicSuite()->ReleaseSuite(QXGP_LAYERSUITE13_NAME, 13);
       return flags == -1 ? e : LF_Err_NONE;
     },
     [](host::Host& host) { return host.Comp().layers.front().flags == 0x801; }},
    {"CopyCallback", "callback copy", 1, 11,
     [](host::Host& host) -> LF_Err {
       LF_World* src = host.NewLentWorld(2, 2, host::images::Depth::k8);
       LF_World* dst = host.NewLentWorld(2, 2, host::images::Depth::k8);
       const LF_Pixel8 white{255, 255, 255, 255};
       // White makes a copy visible: had it run in spite of the failure, the destination would
       // have alpha 1 at (1,1).
       host.Utils()->fill(nullptr, &white, nullptr, src);
       const LF_Err e = host.Utils()->copy(nullptr, src, dst, nullptr, nullptr);
       // Read before the worlds go back to the host, as their pixels may not be used afterwards.
       const bool dst_clear = host::images::Read(*dst, 1, 1).alpha == 0.0f;
       host.ReleaseLentWorld(src);
       host.ReleaseLentWorld(dst);
       return dst_clear ? e : LF_Err_NONE;
     },
     [](host::Host&) { return true; }},
    {"ParameterCheckout", "checkout", 1, 12,
     [](host::Host& host) -> LF_Err {
       host::EffectInstance& effect = host.AddEffect(0);
       host::ParamSlot slot;
       slot.def.param_type = LF_Param_FLOAT_SLIDER;
       slot.def.u.slider.value = 0.75;
       effect.params.push_back(slot);
       LF_ParamDef record;
       // Fills all bytes, padding included, so the loop below notices a write to whichever field,
       // even one that stores zero.
       std::memset(&record, 0xAB, sizeof record);
       const LF_Err e = host.Callbacks().checkout_param(host.RefOf(effect), 1, 0, 1, 25, &record);
       const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
       for (size_t i = 0; i < sizeof record; ++i)
         if (bytes[i] != 0xAB) return LF_Err_NONE;
       return e;
     },
     [](host::Host& host) { return host.GetLedger().Outstanding({host::LedgerKind::kParamCheckout}).empty(); }},
    {"NullNewHandle", "new_handle", 1, 0,
     [](host::Host& host) -> LF_Err { return host.Utils()->new_handle(64) == nullptr ? LF_Err_NONE : LF_Err_BAD_PARAMETER; },
     [](host::Host& host) { return host.Handles().Count() == 0 && host.EndRun().empty(); }},
};

class InjectionTest : public HostTest, public ::testing::WithParamInterface<InjectionCase> {};

TEST_P(InjectionTest, FailsWithItsCodeWithoutSideEffectAndIsLogged) {
  const InjectionCase& c = GetParam();
  // The code 0 row injects a null result, which still needs a non-zero rule.
  host_.Injector().Fail(c.call, c.nth, c.code ? c.code : 1);
  // For the handle row the expected code is 0: act turns a null handle into no error and a real
  // one into a bad parameter.
  EXPECT_EQ(c.act(host_), c.code);
  EXPECT_TRUE(c.unchanged(host_));
  const auto log = host_.Log().Entries();
  const std::string injected = std::string(c.call);
  // The line must begin with the pattern and also carry the mark of an injected result; a normal
  // line for the same call is not enough.
  const bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
    return line.rfind(injected, 0) == 0 && line.find("-> injected") != std::string::npos;
  });
  EXPECT_TRUE(logged);
  // Act must make exactly nth matching calls, so another matching call added to a case breaks this
  // check.
  EXPECT_EQ(host_.Log().Count(c.call), static_cast<size_t>(c.nth));
}

INSTANTIATE_TEST_SUITE_P(Table, InjectionTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(HostTest, InjectionFiresOnlyOnTheNthCall) {
  // The rule is used up by the second call; the third has to succeed again.
  host_.Injector().Fail("new_handle", 2, 1);
  const LF_Handle first = host_.Utils()->new_handle(8);
  const LF_Handle second = host_.Utils()->new_handle(8);
  const LF_Handle third = host_.Utils()->new_handle(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  host_.Utils()->dispose_handle(first);
  host_.Utils()->dispose_handle(third);
  // Only two handles were disposed, so an empty list shows that the failed call recorded none.
  EXPECT_TRUE(host_.EndRun().empty());
}

// A creating call told to answer none succeeds with no layer; the calls
// before and after it make theirs.
struct NoneCase {
  const char* label;
  const char* call;
  std::function<LF_Err(host::Host&, QXGP_LayerH*)> create;
};

QXGP_CompH CompOf(host::Host& host) { return reinterpret_cast<QXGP_CompH>(static_cast<intptr_t>(host.Comp().id)); }

// Looks up the suite in the current host, not in one passed by the caller. The table arrives as an
// untyped pointer, so Suite has to be the type that belongs to the name and version.
template <class Suite>
const Suite* SuiteTable(const char* name, int32_t version) {
  const void* table = nullptr;
  host::Host::Current().BasicSuite()->AcquireSuite(name, version, &table);
  return static_cast<const Suite*>(table);
}

const NoneCase kNoneCases[] = {
    {"Camera", "QXGP Comp Suite 18 fn17",
     [](host::Host& host, QXGP_LayerH* layer) {
       // The suite takes UTF-16 text as uint16_t; a u literal has units of the same width, so a
       // cast is enough.
       return SuiteTable<QXGP_CompSuite18>(QXGP_COMPSUITE18_NAME, 18)
           ->create_camera_in_comp(reinterpret_cast<const uint16_t*>(u"Camera"), {0, 0}, CompOf(host), layer);
     }},
    {"Solid", "QXGP Comp Suite 19 fn16",
     [](host::Host& host, QXGP_LayerH* layer) {
       const QXGP_ColorVal white{1, 1, 1, 1};
       return SuiteTable<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19)
           ->create_solid_in_comp(reinterpret_cast<const uint16_t*>(u"Solid"), 20, 20, &white, CompOf(host), nullptr,
                                  layer);
     }},
    {"Light", "QXGP Comp Suite 19 fn18",
     [](host::Host& host, QXGP_LayerH* layer) {
       return SuiteTable<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19)
           ->create_light_in_comp(reinterpret_cast<const uint16_t*>(u"Light"), {0, 0}, CompOf(host), layer);
     }},
    {"Text", "QXGP Comp Suite 19 fn27",
     [](host::Host& host, QXGP_LayerH* layer) {
       return SuiteTable<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19)->create_text_layer_in_comp(CompOf(host), 0, layer);
     }},
};

class AnswerNoneTest : public HostTest, public ::testing::WithParamInterface<NoneCase> {};

TEST_P(AnswerNoneTest, TheChosenCallSucceedsWithoutALayer) {
  const NoneCase& c = GetParam();
  // The second of three calls is chosen so that one normal call comes before it and one after.
  host_.Injector().AnswerNone(c.call, 2);
  QXGP_LayerH layers[3] = {};
  for (QXGP_LayerH& layer : layers) {
    // Starts as non-null, so the null expected in the second place must have been written by the
    // call.
    layer = reinterpret_cast<QXGP_LayerH>(1);
    EXPECT_EQ(c.create(host_, &layer), LF_Err_NONE);
  }
  EXPECT_NE(layers[0], nullptr);
  EXPECT_EQ(layers[1], nullptr);
  EXPECT_NE(layers[2], nullptr);
  // Three successful calls but two layers: the empty answer added nothing to the composition.
  EXPECT_EQ(host_.Comp().layers.size(), 2u);
  EXPECT_EQ(host_.Log().Count(c.call), 3u);
  // Count matches the beginning of a line: the entry ending in none is also among the 3 counted
  // above.
  EXPECT_EQ(host_.Log().Count(std::string(c.call) + " -> none"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerNoneTest, ::testing::ValuesIn(kNoneCases),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(HostTest, AFailureOnTheSameCallWinsOverAnEmptyAnswer) {
  // A handle has no empty answer, so this rule must not change the call.
  host_.Injector().AnswerNone("new_handle", 1);
  const LF_Handle handle = host_.Utils()->new_handle(8);
  EXPECT_NE(handle, nullptr) << "a call that cannot answer none goes on";
  host_.Utils()->dispose_handle(handle);
  // Removes the first rule, so the second half starts with only its own two.
  host_.Injector().Clear();
  host_.Injector().AnswerNone("QXGP Comp Suite 19 fn27", 1);
  // The shorter pattern covers every function of the suite, fn27 included, so both rules meet on
  // one call. The failure has to win: 9 is returned and no layer is made.
  host_.Injector().Fail("QXGP Comp Suite 19", 1, 9);
  QXGP_LayerH text = nullptr;
  EXPECT_EQ(SuiteTable<QXGP_CompSuite19>(QXGP_COMPSUITE19_NAME, 19)->create_text_layer_in_comp(CompOf(host_), 0, &text), 9);
  EXPECT_TRUE(host_.Comp().layers.empty());
}

}  // namespace
}  // namespace lumora::testing
