// Sizes of worlds in 64 bits: a layer or world too large for a 32-bit row,
// or for memory, is a clear error, never a row size that wraps and a
// buffer too small for what is written into it.
#include <gtest/gtest.h>

#include <climits>

#include "host/Driver.h"
#include "host/Footage.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/Host.h"
#include "lumora/host/Images.h"

namespace lumora::testing {
namespace {

using host::images::Depth;

TEST(WorldSizes, RowsAndWholesAreCountedIn64Bits) {
  const struct {
    int64_t width, height;
    Depth depth;
    bool fits;
    int32_t row;
    size_t total;
  } cases[] = {
      {1920, 1080, Depth::k8, true, 7680, size_t{7680} * 1080 + 16},
      {0, 0, Depth::kFloat, true, 0, 16},
      {536870911, 1, Depth::k8, true, 2147483644, 2147483660},  // the widest 8-bit row
      {536870912, 1, Depth::k8, false, 0, 0},
      {2147483647, 1, Depth::k8, false, 0, 0},                  // -4 bytes, in 32 bits
      {134217727, 1, Depth::kFloat, true, 2147483632, 2147483648},
      {134217728, 1, Depth::kFloat, false, 0, 0},
      {268435455, 65536, Depth::k16, true, 2147483640, size_t{2147483640} * 65536 + 16},
      {-1, 8, Depth::k8, false, 0, 0},
      {8, -1, Depth::k8, false, 0, 0},
      {1, INT64_MAX, Depth::k8, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto bytes = host::images::BytesOfWorld(c.width, c.height, c.depth);
    ASSERT_EQ(bytes.has_value(), c.fits) << c.width << "x" << c.height;
    if (!c.fits) continue;
    EXPECT_EQ(bytes->row, c.row) << c.width << "x" << c.height;
    EXPECT_EQ(bytes->total, c.total) << c.width << "x" << c.height;
  }
}

TEST(WorldSizes, ALayerTooLargeToShowIsRefusedWithItsReason) {
  EXPECT_EQ(driver::LayerSizeProblem(1920, 1080), "");
  EXPECT_EQ(driver::LayerSizeProblem(2147483647, 1),
            "a 2147483647x1 layer is too large: a row of 32-bit pixels would be 34359738352 bytes, more than a "
            "world's row can hold");
  const std::string huge = driver::LayerSizeProblem(100000, 100000);
  EXPECT_TRUE(huge.starts_with("a 100000x100000 layer is too large: a frame of 32-bit pixels needs 160000000016 bytes"))
      << huge;
}

TEST(WorldSizes, TheHostMakesNoWorldOrHandleItCannotHold) {
  host::Host host;
  LF_World world{};
  EXPECT_EQ(host.NewWorld(2147483647, 1, Depth::k8, true, false, &world), LF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host.NewWorld(134217728, 1, Depth::kFloat, true, false, &world), LF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host.NewLentWorld(INT32_MAX, INT32_MAX, Depth::k16), nullptr);
  EXPECT_EQ(host.Utils()->new_handle(UINT64_MAX), nullptr) << "no handle memory cannot hold";
  ASSERT_EQ(host.NewWorld(3, 2, Depth::kFloat, true, false, &world), LF_Err_NONE);
  EXPECT_EQ(world.rowbytes, 48);
  EXPECT_EQ(host.DisposeWorld(&world), LF_Err_NONE);
  EXPECT_TRUE(host.EndRun().empty());
}

// A layer made past the footage line's check: its frames cannot be lent,
// and a render has no output to give, but nothing runs off a buffer.
TEST(WorldSizes, ALayerTooWideForMemoryRendersAsAnErrorOfItsOwn) {
  host::Host host;
  std::string error;
  const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  driver::Driver d(host, *module);
  ASSERT_TRUE(d.GlobalSetup().Ok());
  const int32_t layer = driver::AddFootageLayer(host, 2147483647, 1, 1, 25);
  const host::FootageItem& item = *host.Comp().FindItem(host.Comp().FindLayer(layer)->item_id);
  EXPECT_EQ(host.RenderFootage(item, 0, Depth::k8, 1), nullptr);
  EXPECT_EQ(host.RenderFootage(item, 0, Depth::k8, 2), nullptr) << "half as wide is still too wide";
  driver::Instance& instance = d.Apply(layer);
  for (const bool smart : {false, true}) {
    driver::CommandResult first;
    const driver::CommandResult r = smart ? d.SmartRender(instance, 8, &first) : d.Render(instance, 8, &first);
    EXPECT_TRUE(first.Ok()) << smart;
    EXPECT_EQ(r.command, smart ? LF_Command_SMART_RENDER : LF_Command_RENDER);
    EXPECT_EQ(r.error, LF_Err_OUT_OF_MEMORY) << smart;
    EXPECT_EQ(r.message, "the host has no memory for a 2147483647x1 output");
    EXPECT_EQ(r.image.width, 0);
  }
  d.Remove(instance);
  d.GlobalSetdown();
  EXPECT_TRUE(host.EndRun().empty());
}

// Rectangles at the ends of the 32-bit range: the scale and the sample
// positions are taken in doubles, so nothing overflows on the way.
TEST(WorldSizes, CopiesBetweenFarApartRectanglesStayInsideBothWorlds) {
  host::Host host;
  LF_World source{}, destination{};
  ASSERT_EQ(host.NewWorld(4, 4, Depth::k8, true, false, &source), LF_Err_NONE);
  ASSERT_EQ(host.NewWorld(4, 4, Depth::k8, true, false, &destination), LF_Err_NONE);
  const LF_Pixel8 white{255, 255, 255, 255};
  ASSERT_EQ(host::images::Fill(&source, &white, nullptr), LF_Err_NONE);
  const LF_Rect far_rects[][2] = {
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 4, 4}},
      {{0, 0, 4, 4}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {{INT32_MAX - 1, 0, INT32_MAX, 1}, {INT32_MIN, 0, INT32_MIN + 1, 1}},
  };
  for (const auto& rects : far_rects) {
    EXPECT_EQ(host::images::Copy(&source, &destination, &rects[0], &rects[1]), LF_Err_NONE);
  }
  EXPECT_EQ(host.DisposeWorld(&source), LF_Err_NONE);
  EXPECT_EQ(host.DisposeWorld(&destination), LF_Err_NONE);
}

}  // namespace
}  // namespace lumora::testing
