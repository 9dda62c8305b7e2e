// One object layer per kind as the composition receives it: its name, the
// creating call, its colour, flags and the streams written or left alone;
// text layers' texts and spans; nothing written to a layer the host did not
// make.
#include <gtest/gtest.h>

#include <optional>

#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/analysis/effect/TrackPointColor.h"
#include "qel/analysis/src/HostTime.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using lumora::host::Rational;
using qel::analysis::RationalFromHostTime;

// Describes one kind of object and what its layer must look like when Make runs with its default
// rotation, scale and point.
struct KindCase {
  const char* label;
  SceneObjectKind kind;
  std::uint32_t index;
  const char16_t* name;
  const char* creating_call;
  bool track_colour;  // else white
  std::int32_t flags;  // set beyond the host's "on"
  // Stream values afterwards (the host's defaults among them) and the
  // streams never taken.
  std::vector<std::pair<std::int32_t, std::array<double, 3>>> written;
  std::vector<std::int32_t> untouched;
};

// Each axis has a different value, one of them negative, so swapped or dropped coordinates show
// up.
const std::array<double, 3> kPosition{12.5, -30.0, 400.0};

class ObjectLayersTest : public SceneTest {
 protected:
  void SetUp() override { Solve(); }
  // The host's handles are layer ids cast to pointers; LayerOf casts them back the same way.
  QXGP_LayerH EffectLayer() { return reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(Shot().LayerId())); }
  QXGP_CompH Comp() { return reinterpret_cast<QXGP_CompH>(static_cast<intptr_t>(host.Comp().id)); }
  const ScenePoint& Point(std::size_t i) { return (*S().GetScenePoints())[i]; }
  // The defaults describe a single object at scale 1 with no rotation, tied to scene point 7. The
  // test of the track colour relies on that 7.
  QXGP_LayerH Make(SceneObjectKind kind, std::uint32_t index = 0, std::uint64_t count = 1,
                   std::array<double, 3> rotation = {0, 0, 0}, std::array<double, 3> scale = {1, 1, 1},
                   std::size_t point = 7) {
    // The records are held in a local so that the effect and its in-data live until the layer has
    // been made.
    auto r = Effect();
    return r->effect->CreateObjectLayer(20, 20, kPosition, Point(point), index, count, rotation, scale, Comp(),
                                        EffectLayer(), kind);
  }
  lumora::host::Layer& LayerOf(QXGP_LayerH h) {
    // The handle must name a layer that is still in the composition, because the lookup's result
    // is dereferenced directly.
    return *host.Comp().FindLayer(static_cast<std::int32_t>(reinterpret_cast<intptr_t>(h)));
  }
};

class KindTest : public ObjectLayersTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTest, IsMadeNamedColouredFlaggedAndPlaced) {
  const KindCase& c = GetParam();
  // Clearing the log here keeps calls made while solving out of the count below.
  host.Log().Clear();
  const QXGP_LayerH h = Make(c.kind, c.index);
  ASSERT_NE(h, nullptr);
  const lumora::host::Layer& layer = LayerOf(h);
  EXPECT_EQ(layer.name, c.name);
  EXPECT_EQ(host.Log().Count(c.creating_call), 1u);
  // The 1 is the host's own "on" flag, so a null is expected to have 0x800, 0x10000 and 1 set,
  // which is 0x10801.
  EXPECT_EQ(layer.flags, 1 | c.flags);
  // Lights and texts come from other creating calls and take no colour or size here, so
  // track_colour has no effect in their rows.
  if (c.kind != SceneObjectKind::kLight && c.kind != SceneObjectKind::kText) {
    std::array<double, 4> argb{1, 1, 1, 1};
    if (c.track_colour) {
      auto r = Effect();
      const auto fill =
          qel::analysis::effect::TrackPointColor(&r->in, static_cast<std::uint32_t>(Point(7).trackColumn), false).fill;
      // The host's colour array starts with alpha, while the fill is read by named members, so the
      // order is set out by hand.
      argb = {fill.alpha, fill.red, fill.green, fill.blue};
      // If the track's colour were white, this case could not tell a coloured layer from an
      // uncoloured one.
      EXPECT_NE(argb, (std::array<double, 4>{1, 1, 1, 1}));
    }
    EXPECT_EQ(layer.color, argb);
    EXPECT_EQ(layer.width, 20);
    EXPECT_EQ(layer.height, 20);
  }
  for (const auto& [stream, value] : c.written) {
    ASSERT_EQ(layer.streams.count(stream), 1u) << stream;
    // Only the first three components are compared; the host's array has a fourth.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(layer.streams.at(stream).value[k], value[k]) << stream << " " << k;
  }
  for (const std::int32_t stream : c.untouched) EXPECT_EQ(layer.streams.count(stream), 0u) << stream;
  if (c.kind == SceneObjectKind::kLight) {
    EXPECT_EQ(layer.light_type, 2);
  }
  // Every stream reference taken while the layer was being made must have been given back.
  EXPECT_TRUE(host.GetLedger().Outstanding({lumora::host::LedgerKind::kStreamRef}).empty());
}

const std::array<double, 3> kOn{1.0, 0.0, 0.0};

// Names count from one, so index 2 gives "Track Null 3". A scale of 1 is stored as 100 in stream
// 2, and the solid's stream 0 holds 10, half of its side of 20. Stream 10 is untouched in every
// row because the default rotation is zero; a rotation that is not zero does write it, as the next
// test shows.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    ::testing::Values(
        KindCase{"Null", SceneObjectKind::kNull, 2, u"Track Null 3", "QXGP Comp Suite 19 fn16", true, 0x800 | 0x10000,
                 {{4, {0, 0, 0}}, {0, {0, 0, 0}}, {1, kPosition}, {2, {100, 100, 100}}},
                 {22, 28, 10}},
        KindCase{"Solid", SceneObjectKind::kSolid, 0, u"Track Solid 1", "QXGP Comp Suite 19 fn16", true, 0x800,
                 {{28, kOn}, {1, kPosition}, {0, {10, 10, 0}}, {4, {100, 0, 0}}},
                 {22, 10}},
        KindCase{"ShadowCatcher", SceneObjectKind::kShadowCatcher, 0, u"Shadow Catcher 1", "QXGP Comp Suite 19 fn16",
                 false, 0x800, {{22, {2, 0, 0}}, {1, kPosition}}, {28, 10}},
        KindCase{"Light", SceneObjectKind::kLight, 0, u"Light 1", "QXGP Comp Suite 19 fn18", false, 0,
                 {{28, kOn}, {1, kPosition}}, {22, 10}},
        KindCase{"Text", SceneObjectKind::kText, 0, u"", "QXGP Comp Suite 19 fn27", false, 0x800,
                 {{28, kOn}, {1, kPosition}}, {22, 10}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(ObjectLayersTest, AnOrientationAndAScaleAreWrittenInDegreesAndPerCent) {
  // The rotation goes in as radians: 0.5 becomes about 28.65 degrees and -1 about -57.30. A scale
  // of 2 becomes 200 per cent, and 1 becomes 100.
  const lumora::host::Layer& layer = LayerOf(Make(SceneObjectKind::kSolid, 0, 1, {0.5, 0.0, -1.0}, {2.0, 1.0, 1.0}));
  EXPECT_DOUBLE_EQ(layer.streams.at(10).value[0], 0.5 * 57.29577951308232);
  EXPECT_EQ(layer.streams.at(10).value[1], 0.0);
  EXPECT_DOUBLE_EQ(layer.streams.at(10).value[2], -57.29577951308232);
  EXPECT_EQ(layer.streams.at(2).value, (std::array<double, 4>{200, 100, 100, 0}));
}

TEST_F(ObjectLayersTest, ASingleTextReadsTextOrSnakesAndABatchItsNumbersOverItsTracksFrames) {
  // The count is 1 by default, which selects the fixed word instead of a number.
  EXPECT_EQ(LayerOf(Make(SceneObjectKind::kText)).streams.at(31).text, u"Text");
  for (const unsigned char keys : {teskui::ui::kModKeyShift, teskui::ui::kModKeyControl}) {
    // The keys are queued before each Make because the text is chosen while the layer is being
    // created.
    teskui::testing::ScriptedUi::Instance().QueueModKeys(teskui::ui::ModKeys{keys});
    EXPECT_EQ(LayerOf(Make(SceneObjectKind::kText)).streams.at(31).text, u"Snakes") << int(keys);
  }
  // Alt is a modifier too but must leave the ordinary word, so not just any held key switches the
  // text.
  teskui::testing::ScriptedUi::Instance().QueueModKeys(teskui::ui::ModKeys{teskui::ui::kModKeyAlt});
  EXPECT_EQ(LayerOf(Make(SceneObjectKind::kText)).streams.at(31).text, u"Text");
  for (std::uint32_t i = 0; i < 5; ++i) {
    // Gives points 1, 4, 7, 10 and 13, so each layer of the batch takes its span from a different
    // point.
    const std::size_t point = 3 * i + 1;
    const lumora::host::Layer& layer = LayerOf(Make(SceneObjectKind::kText, i, 5, {0, 0, 0}, {1, 1, 1}, point));
    EXPECT_EQ(layer.streams.at(31).text, FormatUnsigned(i + 1));
    EXPECT_EQ(layer.in_point, RationalFromHostTime(Shot().CompTimeOfRow(Point(point).firstFrame))) << i;
    // The end is compared as in point plus duration, since the layer stores a length and the point
    // stores an end frame.
    EXPECT_EQ(layer.in_point + layer.duration, RationalFromHostTime(Shot().CompTimeOfRow(Point(point).endFrame))) << i;
  }
}

struct NoneCase {
  const char* label;
  SceneObjectKind kind;
  const char* call;
};

class NoLayerTest : public ObjectLayersTest, public ::testing::WithParamInterface<NoneCase> {};

TEST_P(NoLayerTest, WritesNothing) {
  const std::size_t before = host.Comp().layers.size();
  // Only the first creating call is answered without a layer, and Make must hand that on as a null
  // handle.
  host.Injector().AnswerNone(GetParam().call, 1);
  host.Log().Clear();
  EXPECT_EQ(Make(GetParam().kind), nullptr);
  EXPECT_EQ(host.Comp().layers.size(), before);
  // These calls would set up a layer that exists; with a null handle none of them may be reached.
  for (const char* call : {"QXGP Stream Suite 9 fn3", "QXGP Layer Suite 8 fn10", "QXGP Light Suite 2 fn1",
                           "QXGP Text Document Suite 1 fn1"}) {
    EXPECT_EQ(host.Log().Count(call), 0u) << call;
  }
}

// Solids and nulls share one creating call, while lights and texts each have their own, so all
// three creating calls are covered.
INSTANTIATE_TEST_SUITE_P(Kinds, NoLayerTest,
                         ::testing::Values(NoneCase{"Solid", SceneObjectKind::kSolid, "QXGP Comp Suite 19 fn16"},
                                           NoneCase{"Null", SceneObjectKind::kNull, "QXGP Comp Suite 19 fn16"},
                                           NoneCase{"Light", SceneObjectKind::kLight, "QXGP Comp Suite 19 fn18"},
                                           NoneCase{"Text", SceneObjectKind::kText, "QXGP Comp Suite 19 fn27"}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace vistrel::testing
