// Host worlds held by the effect, and drawing into them with Pennix.
#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <memory>

#include "lumora/suites/EffectSuites.h"
#include "pennix/Suppliers.h"
#include "qel/effect/PennixDrawing.h"
#include "qel/effect/WorldX.h"
#include "tests/effect/host_fixture.h"
#include "tests/support/recording_effect.h"

namespace vistrel::testing {
namespace {

using qel::effect::World8;
using qel::effect::WorldX;
using teskui::pennix::Color;
using teskui::pennix::Pennix;
using teskui::pennix::Rect;

// Exercises the 8-bit, 16-bit and float worlds the effect creates or borrows, and drawing into
// them through a Pennix supplier. Tests run against the fixture's fake host, then read back
// pixels, the call log and the host's ledger. The log shows how often a world was disposed, the
// ledger whether one is still outstanding. A test that draws must first install a supplier with
// UseSupplier, and must drop its own destination before asking for a balanced ledger.
class WorldTest : public EffectHostTest {
 protected:
  size_t Disposals() const { return log().Count("callback dispose_world"); }
  bool WorldsBalanced() { return host.GetLedger().Outstanding({lumora::host::LedgerKind::kWorld}).empty(); }
  RecordingEffect effect_object{0, &in, &out, nullptr, nullptr, nullptr};

  // The default rectangle is smaller than the 6 by 3 destinations below, so those tests have both
  // painted and untouched pixels to look at.
  static qel::effect::DrawingCallback PaintRed(float width = 4, float height = 2) {
    return [width, height](Pennix* pennix) {
      pennix->GetSurface()->PaintRect(Rect{0, 0, width, height}, Color{1, 0, 0, 1});
    };
  }
};

TEST_F(WorldTest, EachDepthAsksForItsPixelFormat) {
  // The created world is a temporary that dies at the end of its statement, so all three disposals
  // are already logged when they are counted below.
  EXPECT_EQ(WorldX<LF_Pixel8>::Create(&in, &out, 2, 2, true)->World().pixel_format, 0x62677261);
  EXPECT_EQ(WorldX<LF_Pixel16>::Create(&in, &out, 2, 2, true)->World().pixel_format, 0x36316561);
  EXPECT_EQ(WorldX<LF_PixelFloat>::Create(&in, &out, 2, 2, true)->World().pixel_format, 0x32336561);
  EXPECT_EQ(Disposals(), 3u);
  EXPECT_TRUE(WorldsBalanced());
}

TEST_F(WorldTest, AWorldIsDisposedOnceWhenItsLastOwnerGoes) {
  auto world = World8::Create(&in, &out, 8, 4, true);
  auto second_owner = world;
  world.reset();
  // Dropping one of two shared owners must not reach the host; only the second reset may.
  EXPECT_EQ(Disposals(), 0u);
  second_owner.reset();
  EXPECT_EQ(Disposals(), 1u);
  EXPECT_TRUE(WorldsBalanced());
}

TEST_F(WorldTest, AFailedCreationDisposesNothing) {
  host.Injector().Fail("LF World Suite 2 fn0", 1, 0x4C01);
  EXPECT_THROW(World8::Create(&in, &out, 8, 4, true), int32_t);
  EXPECT_EQ(Disposals(), 0u);
  // The suite was acquired before the call inside it failed, so it has to be given back on the
  // throwing path too.
  EXPECT_EQ(Acquires("LF World Suite 2"), Releases("LF World Suite 2"));

  host.Refuse(LF_WORLDSUITE2_NAME, 2);
  try {
    World8::Create(&in, &out, 8, 4, true);
    // Reached only if Create returns normally; without it a missing exception would pass
    // unnoticed.
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, 13);
  }
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(Disposals(), 0u);
}

TEST_F(WorldTest, AViewOfAHostWorldIsNeverDisposed) {
  LF_World* lent = host.NewLentWorld(4, 4, lumora::host::images::Depth::k16);
  {
    const auto view = WorldX<LF_Pixel16>::View(*lent);
    // Equal data pointers prove that the view shares the host's pixels instead of copying them.
    EXPECT_EQ(view->World().data, lent->data);
    EXPECT_EQ(view->Width(), 4);
  }
  EXPECT_EQ(Disposals(), 0u);
  EXPECT_TRUE(host.GetLedger().Flags().empty());
  // The view never owned the lent world, so the test hands it back itself.
  host.ReleaseLentWorld(lent);
}

TEST_F(WorldTest, EightBitDestinationsTakeTheScratchDirectly) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(true));
  auto destination = World8::Create(&in, &out, 6, 3, true);
  World8::DrawWithPennix(effect_object, PaintRed(), destination->World());
  // The scratch already has the destination's depth, so one transfer is enough and no converting
  // copy is made.
  EXPECT_EQ(log().Count("callback copy"), 0u);
  EXPECT_EQ(log().Count("callback transfer"), 1u);
  const LF_Pixel8 drawn = destination->Row(0)[0];
  EXPECT_EQ(drawn.alpha, 255);
  EXPECT_EQ(drawn.red, 255);
  EXPECT_EQ(drawn.green, 0);
  EXPECT_EQ(destination->Row(2)[5].alpha, 0);  // outside the painted rectangle
  destination.reset();
  EXPECT_TRUE(WorldsBalanced());
}

TEST_F(WorldTest, DeepDestinationsTakeAConvertedCopy) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(true));
  auto deep = WorldX<LF_Pixel16>::Create(&in, &out, 6, 3, true);
  WorldX<LF_Pixel16>::DrawWithPennix(effect_object, PaintRed(), deep->World());
  EXPECT_EQ(log().Count("callback copy"), 1u);
  // Full intensity in a 16-bit world is 32768, not 65535, so a channel of 1.0 must land exactly
  // there.
  EXPECT_EQ(deep->Row(0)[0].alpha, 32768);
  EXPECT_EQ(deep->Row(0)[0].red, 32768);

  auto floats = WorldX<LF_PixelFloat>::Create(&in, &out, 6, 3, true);
  WorldX<LF_PixelFloat>::DrawWithPennix(effect_object, PaintRed(), floats->World());
  // The log runs on through the test: one copy from the 16-bit drawing plus one from this drawing
  // gives 2.
  EXPECT_EQ(log().Count("callback copy"), 2u);
  EXPECT_FLOAT_EQ(floats->Row(1)[1].red, 1.0f);
  deep.reset();
  floats.reset();
  EXPECT_TRUE(WorldsBalanced());
}

// A supplier that draws in layout 7 writes each pixel's bytes reversed; the
// surface puts them back in the host's order, so both layouts give the same
// pixels.
TEST_F(WorldTest, BothPixelLayoutsEndInTheHostsOrder) {
  for (const bool layout5 : {true, false}) {
    SCOPED_TRACE(layout5 ? "layout 5" : "layout 7");
    UseSupplier(teskui::pennix::CreateRasterSupplier(layout5));
    auto world = World8::Create(&in, &out, 3, 1, true);
    qel::effect::DrawWithPennixOnWorld(effect_object, world, [](Pennix* pennix) {
      pennix->GetSurface()->PaintRect(Rect{0, 0, 3, 1}, Color{1.0f, 0.5f, 0.0f, 1.0f});
    });
    const LF_Pixel8 p = world->Row(0)[1];
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.red, 255);
    // Half intensity is 127.5 of 255, so either rounding is accepted. Green and blue each differ
    // from every other channel, so a pixel left in reversed order cannot pass these four checks.
    EXPECT_NEAR(p.green, 128, 1);
    EXPECT_EQ(p.blue, 0);
  }
}

TEST_F(WorldTest, WithoutASupplierTheDestinationStaysAsItWas) {
  auto destination = World8::Create(&in, &out, 4, 2, true);
  const LF_Pixel8 grey{255, 90, 90, 90};
  // Only row 1 is filled, while row 0 keeps its cleared pixels. A stray clear would change the
  // grey and a stray fill the zero alpha.
  for (int x = 0; x < 4; ++x) destination->Row(1)[x] = grey;
  bool called = false;
  World8::DrawWithPennix(effect_object, [&](Pennix*) { called = true; }, destination->World());
  // Having no supplier is not an error: the callback is skipped, and neither an output flag nor a
  // message is set.
  EXPECT_FALSE(called);
  EXPECT_EQ(destination->Row(1)[2].red, 90);
  EXPECT_EQ(destination->Row(0)[0].alpha, 0);
  EXPECT_EQ(out.out_flags, 0);
  EXPECT_EQ(Message(), "");
}

TEST_F(WorldTest, ASupplierSuiteThatIsRefusedLeavesNoMessage) {
  // Unlike the refused world suite above, which throws 13 and leaves a message, this refusal just
  // yields an empty supplier.
  host.Refuse("Analysis Host Suite", 2);
  teskui::pennix::SupplierP supplier;
  qel::effect::GetHostDrawingSupplier(&in, &out, supplier);
  EXPECT_FALSE(supplier);
  EXPECT_EQ(out.out_flags, 0);
  EXPECT_EQ(Message(), "");
}

TEST_F(WorldTest, AnEmptyCallbackThrowsAndEveryWorldIsDisposed) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(true));
  auto destination = WorldX<LF_Pixel16>::Create(&in, &out, 4, 2, true);
  // The braces make an empty boost::function, which throws when called, so the exception starts in
  // the middle of drawing.
  EXPECT_THROW(WorldX<LF_Pixel16>::DrawWithPennix(effect_object, {}, destination->World()),
               boost::bad_function_call);
  destination.reset();
  EXPECT_TRUE(WorldsBalanced());
  EXPECT_EQ(Acquires("Analysis Host Suite 2"), Releases("Analysis Host Suite 2"));
}

TEST_F(WorldTest, AFailingCompositeIsThrownAndTheScratchDisposed) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(true));
  auto destination = World8::Create(&in, &out, 4, 2, true);
  // The painting itself succeeds here; the failure comes when the scratch is composited onto the
  // destination.
  host.Injector().Fail("callback transfer", 1, 0x4C04);
  EXPECT_THROW(World8::DrawWithPennix(effect_object, PaintRed(), destination->World()), int32_t);
  destination.reset();
  EXPECT_TRUE(WorldsBalanced());
}

TEST_F(WorldTest, TheDrawingStateGuardRestoresOnUnwinding) {
  auto log_ptr = std::make_shared<teskui::pennix::RecordingLog>();
  const auto supplier = teskui::pennix::CreateRecordingSupplier(log_ptr);
  const auto surface = supplier->CreateScratchSurface(4, 4);
  try {
    surface->SaveState();
    // The guard must be a named local: a temporary would restore the state at once, before the
    // throw. The surface is declared outside the try block and so outlives it.
    const qel::effect::ReleaseDrawingObject guard(surface.get());
    throw int32_t{3};
  } catch (int32_t) {
  }
  const auto ops = log_ptr->Ops();
  // Stops the test here on an empty log, because back() on an empty container is undefined.
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().kind, teskui::pennix::RecordedKind::kRestoreState);
}

}  // namespace
}  // namespace vistrel::testing
