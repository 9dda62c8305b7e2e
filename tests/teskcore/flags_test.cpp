/*
 * Tests three small utilities that do not depend on each other: a typed set of bit flags, a
 * two-coordinate point, and an allocator used by a standard map.
 */
#include "teskcore/utility/Flags.h"
#include "teskcore/utility/PointT.h"
#include "teskcore/utility/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace teskcore::utility {
namespace {

// The selection toggle: modifier flags with 8 ignored must be exactly 2 or 4.
bool IsToggleModifier(Flags<unsigned char> keys) {
  const auto relevant = keys.Without(8);
  return relevant == Flags<unsigned char>(2) || relevant == Flags<unsigned char>(4);
}

TEST(FlagsTest, ToggleModifierTable) {
  // 10 is 8 + 2 and becomes 2 once 8 is ignored, so it toggles. 14 becomes 6, which has both bits
  // and does not. 0x82 keeps its high bit and fails the exact comparison.
  const struct {
    unsigned char keys;
    bool toggle;
  } cases[] = {{0, false}, {2, true}, {4, true}, {6, false}, {10, true}, {12, true}, {14, false}, {8, false},
               {1, false}, {3, false}, {0x82, false}};
  for (const auto& c : cases) EXPECT_EQ(IsToggleModifier(Flags<unsigned char>(c.keys)), c.toggle) << int(c.keys);
}

TEST(FlagsTest, SetClearAndTest) {
  Flags<unsigned char> flags;
  EXPECT_TRUE(flags.IsEmpty());
  flags.Set(0x81).Set(0x02);
  EXPECT_EQ(flags.Value(), 0x83);
  EXPECT_TRUE(flags.Has(0x81));
  // Has needs all the given bits and HasAny needs one: of 0x05, the value 0x83 contains only 0x01.
  EXPECT_FALSE(flags.Has(0x05));
  EXPECT_TRUE(flags.HasAny(0x05));
  flags.Clear(0x80);
  EXPECT_EQ(flags.Value(), 0x03);
  EXPECT_EQ((flags | Flags<unsigned char>(0x10)).Value(), 0x13);
  EXPECT_EQ((flags & Flags<unsigned char>(0x12)).Value(), 0x02);
}

TEST(PointTTest, Arithmetic) {
  // Being constexpr, these points also require that PointT can be built at compile time.
  constexpr geom::PointT<float> a(1.5f, -2.0f);
  constexpr geom::PointT<float> b(0.5f, 4.0f);
  EXPECT_EQ(a + b, geom::PointT<float>(2.0f, 2.0f));
  EXPECT_EQ(a - b, geom::PointT<float>(1.0f, -6.0f));
  EXPECT_EQ(a * 2.0f, geom::PointT<float>(3.0f, -4.0f));
  EXPECT_EQ(geom::PointT<int>(), geom::PointT<int>(0, 0));
}

TEST(SmallBlockAllocatorTest, BacksAnOrderedMap) {
  using Map = std::map<std::string, int, std::less<>, SmallBlockAllocator<std::pair<const std::string, int>>>;
  Map members;
  for (int i = 0; i < 1000; ++i) members.emplace("key" + std::to_string(i), i);
  EXPECT_EQ(members.size(), 1000u);
  EXPECT_EQ(members.at("key517"), 517);
  // Keys sort as text, so "key10" and "key499" come before "key5". The erased range stops just
  // short of "key5", which becomes the first entry.
  members.erase(members.begin(), members.find("key5"));
  EXPECT_EQ(members.begin()->first, "key5");
  // Half the largest size, times the 8 bytes of a double, does not fit in size_t. The allocator
  // must throw instead of wrapping to a small block.
  EXPECT_THROW(SmallBlockAllocator<double>().allocate(static_cast<std::size_t>(-1) / 2), std::bad_array_new_length);
}

}  // namespace
}  // namespace teskcore::utility
