// The scene helpers: the target's size and transform, host times of
// analysed frames, and the holders of streams, keyframe batches and undo
// groups, each released once whatever happens.
#include <gtest/gtest.h>

#include <boost/rational.hpp>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "qel/analysis/src/HostTime.h"
#include "tests/scene/scene_fixture.h"

namespace vistrel::testing {
namespace {

using lumora::host::Rational;
using qel::analysis::RationalFromHostTime;
using qel::analysis::ToHostTime;

using SceneSpaceTest = SceneTest;

// Checks exact values for the target's size and transform, for the conversions between host times
// and rationals, and for the composition time of an analysed frame, then the ownership rules of
// the holders. Tests that need a solve call Solve() first and then build command records with
// Effect(), whose in and out data the suites are acquired with. The holder tests count calls in
// the host's log, so each clears it before its first counted call, and one also arms failures by
// function name and call number.
TEST_F(SceneSpaceTest, TheTargetIsAShareOfTheLayerHeightAndAQuarterOfItAfterATripodPan) {
  Solve();
  struct Case {
    double percent;
    std::int32_t method;
    float with_parameter;
    float without;
  };
  // Per cent of the layer height 1080: 37.5 gives 405 with the parameter, while without it the
  // height stays 1080. A tripod pan divides by four in both readings, 1080 / 4 = 270.
  for (const Case c : {Case{100, kTypical, 1080, 1080}, Case{50, kTypical, 540, 1080},
                       Case{100, kTripodPan, 270, 270}, Case{37.5, kMostlyFlatScene, 405, 1080}}) {
    Instance().effect->params[kTargetSizeParam].def.u.slider.value = c.percent;
    S().SetSolveMethodUsed(c.method);
    auto r = Effect();
    EXPECT_EQ(r->effect->GetTargetSize(true), c.with_parameter) << c.percent << " " << c.method;
    EXPECT_EQ(r->effect->GetTargetSize(false), c.without) << c.method;
    EXPECT_EQ(r->effect->GetLayerHeight(), 1080.0f);
  }
}

TEST(HostTime, RationalsAndHostTimes) {
  EXPECT_EQ(RationalFromHostTime({6, 4}), boost::rational<std::int64_t>(3, 2));
  EXPECT_EQ(RationalFromHostTime({-6, 4}), boost::rational<std::int64_t>(-3, 2));
  try {
    RationalFromHostTime({1, 0});
    FAIL() << "a zero scale was taken";
  } catch (const boost::bad_rational& error) {
    EXPECT_STREQ(error.what(), "bad rational: zero denominator");
  }
  // 1001/30000 times 11 is 11011/30000, which has no common factor left, so the host time must
  // carry exactly that value and scale.
  const LF_Time exact = ToHostTime(boost::rational<std::int64_t>(1001, 30000) * 11);
  EXPECT_EQ(exact.value, 11011);
  EXPECT_EQ(exact.scale, 30000u);
  // The low 32 bits of 2^32 are all zero, so a plain narrowing would turn this into time 0; the
  // conversion has to throw instead.
  EXPECT_THROW(ToHostTime(boost::rational<std::int64_t>(std::int64_t{1} << 32)), std::overflow_error);
  EXPECT_EQ(RationalFromHostTime(vistrel::HostTimeSpan({2, 1}, {11, 4})), boost::rational<std::int64_t>(3, 4));
}

TEST_F(SceneSpaceTest, AnAnalysedFrameStartsAtItsLayerTimeInTheComposition) {
  support::SolvedShot& shot = Solve();
  auto r = Effect();
  const qel::effect::SuiteScoper<QXGP_LayerSuite8> layers(&r->in, QXGP_LAYERSUITE8_NAME, QXGP_LAYERSUITE8_VERSION, &r->out);
  const QXGP_LayerH effect_layer = reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(shot.LayerId()));
  for (const int row : {0, 1, 17}) {
    const LF_Time t = CompTimeOfFrame(*layers, effect_layer, S(), support::SolvedShot::kFirstFrame + row);
    // Compared as rationals, because two host times may state the same moment with different
    // scales. Row 0 is layer frame 10, so its time is 2 + 10010/30000 seconds.
    EXPECT_EQ(RationalFromHostTime(t), RationalFromHostTime(shot.CompTimeOfRow(row))) << row;
    EXPECT_EQ(RationalFromHostTime(t), Rational(2) + Rational(1001, 30000) * (10 + row));
  }
  EXPECT_THROW(CompTimeOfFrame(*layers, effect_layer, S(), support::SolvedShot::kFirstFrame - 1), boost::bad_rational);
}

// Multiplies p as a row vector, with the translation in row 3 of m. The fourth column is ignored
// and nothing is divided by w, so m must be affine.
M_Point3 Times(const M_Point3& p, const M_Matrix4& m) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

TEST(TargetTransform, MovesWithinThePlaneThenTurnsNarrowsAndPlacesIt) {
  M_Matrix4 r;
  ASSERT_EQ(M_IdentityMatrix4(r), 0);
  ASSERT_EQ(M_RotateMatrix4XYZPlus(0.3, -0.7, 1.1, 0, r), 0);
  const std::array<double, 3> c{400.0, -20.0, 900.0};
  for (const double aspect : {1.0, 2.0}) {
    M_Matrix4 t;
    BuildTargetTransform(t, {37.5, -12.0}, r, aspect, c);
    for (const M_Point3 p : {M_Point3{0, 0, 0}, M_Point3{10, 0, 0}, M_Point3{-3, 7, 0}}) {
      // The offset is added within the plane before the turn: (10, 0, 0) becomes (47.5, -12, 0).
      // Only the turned x is then divided by the aspect, and the centre is added last, so its 400
      // stays whole at aspect 2.
      const M_Point3 turned = Times({p.x + 37.5, p.y - 12.0, 0.0}, r);
      const M_Point3 placed = Times(p, t);
      EXPECT_NEAR(placed.x, turned.x / aspect + c[0], 1e-12);
      EXPECT_NEAR(placed.y, turned.y + c[1], 1e-12);
      EXPECT_NEAR(placed.z, turned.z + c[2], 1e-12);
    }
  }
}

TEST(SceneSpace, NumbersPrintAsUnsigned) {
  EXPECT_EQ(FormatUnsigned(0), u"0");
  EXPECT_EQ(FormatUnsigned(4294967295u), u"4294967295");
}

class HoldersTest : public SceneTest {
 protected:
  void SetUp() override {
    Solve();
    r = Effect();
    lumora::host::Layer camera;
    camera.object_type = QXGP_ObjectType_CAMERA;
    camera_id = host.Comp().AddLayer(camera).id;
  }
  QXGP_LayerH Camera() const { return reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(camera_id)); }
  // A batch on the camera's position with one key at layer time 1.
  void AddKey(bool discard) {
    const StreamSuite streams(&r->in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, &r->out);
    const KeyframeSuite keys(&r->in, QXGP_KEYFRAMESUITE4_NAME, QXGP_KEYFRAMESUITE4_VERSION, &r->out);
    const StreamRefHolder stream(streams, Camera(), 1);
    // Declared after the stream, so the batch ends first on leaving and the stream it writes to is
    // still held at that moment.
    AddKeyframesScope batch(keys, stream.Get());
    const LF_Time t{1, 1};
    std::int32_t index = -1;
    ASSERT_EQ(keys->add_keyframe(batch.Get(), 0, &t, &index), 0);
    QXGP_StreamValue value{};
    value.val.v[0] = 5.0;
    ASSERT_EQ(keys->set_add_keyframe(batch.Get(), index, &value), 0);
    if (discard) batch.Discard();
  }
  std::size_t Keys() { return host.Comp().FindLayer(camera_id)->streams[1].keys.size(); }
  bool Balanced() {
    return host.GetLedger().Outstanding(lumora::host::Ledger::PerCommandKinds()).empty() &&
           host.GetLedger().Flags().empty();
  }

  std::unique_ptr<CommandRecords> r;
  std::int32_t camera_id = 0;
};

TEST_F(HoldersTest, ADiscardedBatchEndsWithoutItsKeys) {
  host.Log().Clear();
  AddKey(true);
  EXPECT_EQ(Keys(), 0u);
  // fn19 ends a batch; it has to run for a discarded one as well, while no key reaches the stream.
  EXPECT_EQ(host.Log().Count("QXGP Keyframe Suite 4 fn19"), 1u);
  AddKey(false);
  EXPECT_EQ(Keys(), 1u);
  EXPECT_EQ(host.Log().Count("QXGP Stream Suite 9 fn7"), 2u);
  EXPECT_TRUE(Balanced());
}

TEST_F(HoldersTest, WhatWasNotTakenIsNotReleasedAndAFailingReleaseStaysInside) {
  const StreamSuite streams(&r->in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, &r->out);
  const KeyframeSuite keys(&r->in, QXGP_KEYFRAMESUITE4_NAME, QXGP_KEYFRAMESUITE4_VERSION, &r->out);
  const UtilitySuite utility(&r->in, QXGP_UTILITYSUITE11_NAME, QXGP_UTILITYSUITE11_VERSION, &r->out);
  host.Log().Clear();
  host.Injector().Fail("QXGP Keyframe Suite 4 fn16", 1, 31);
  host.Injector().Fail("QXGP Utility Suite 11 fn6", 1, 32);
  // This failure is set for the second fn3 call: the holder in the block below gets its stream,
  // and the one after the block throws.
  host.Injector().Fail("QXGP Stream Suite 9 fn3", 2, 33);
  {
    const StreamRefHolder stream(streams, Camera(), 1);
    try {
      const AddKeyframesScope batch(keys, stream.Get());
      FAIL() << "the batch was started";
    } catch (std::int32_t code) {
      EXPECT_EQ(code, 31);
    }
  }
  EXPECT_THROW(StreamRefHolder(streams, Camera(), 1), std::int32_t);
  try {
    const UndoGroupScope group(utility, "Create Vistrel Scene");
    FAIL() << "the group was started";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, 32);
  }
  EXPECT_EQ(host.Log().Count("QXGP Keyframe Suite 4 fn19"), 0u);
  EXPECT_EQ(host.Log().Count("QXGP Utility Suite 11 fn7"), 0u);
  // One release for two attempts: a holder whose constructor throws has no destructor run, so just
  // the first stream goes back.
  EXPECT_EQ(host.Log().Count("QXGP Stream Suite 9 fn7"), 1u);

  host.Injector().Clear();
  host.Injector().Fail("QXGP Utility Suite 11 fn7", 1, 34);
  { const UndoGroupScope group(utility, "Create Vistrel Scene"); }  // its end fails and is swallowed
  // The failing call is still counted. Destructors are noexcept by default, so an error leaving
  // this one would end the whole program, not just the test.
  EXPECT_EQ(host.Log().Count("QXGP Utility Suite 11 fn7"), 1u);
}

}  // namespace
}  // namespace vistrel::testing
