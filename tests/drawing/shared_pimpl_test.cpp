// The counted wrappers and the Pennix handle.
#include <gtest/gtest.h>

#include "teskui/pennix/Pennix.h"

namespace {

using teskui::pennix::BrushP;
using teskui::pennix::Color;

// Raises the caller's flag on destruction, so a test can tell a freed object from one that merely
// lost a reference. The flag has to outlive the object.
class CountedBrush final : public teskui::pennix::BrushInterface, public teskcore::utility::RefCountedObject {
 public:
  explicit CountedBrush(bool* destroyed) : destroyed_(destroyed) {}
  ~CountedBrush() override { *destroyed_ = true; }
  Color GetColor() const override { return {}; }

 private:
  bool* destroyed_;
};

TEST(SharedPImpl, HoldersShareOneCountedObject) {
  bool destroyed = false;
  auto* brush = new CountedBrush(&destroyed);
  {
    BrushP first(brush);
    EXPECT_EQ(brush->GetRefCount(), 1u);
    {
      BrushP copy = first;
      EXPECT_EQ(brush->GetRefCount(), 2u);
      copy.Reset(brush);  // the same object: nothing happens
      EXPECT_EQ(brush->GetRefCount(), 2u);
      // The move hands over copy's reference instead of adding one: the count stays at 2 and copy
      // ends up empty.
      BrushP moved = std::move(copy);
      EXPECT_EQ(brush->GetRefCount(), 2u);
      EXPECT_FALSE(copy);
    }
    EXPECT_EQ(brush->GetRefCount(), 1u);
    EXPECT_FALSE(destroyed);
  }
  // By now the brush is freed, so only the flag may be read, not the brush pointer.
  EXPECT_TRUE(destroyed);
}

TEST(SharedPImpl, ResetTakesTheNewObjectBeforeDroppingTheOld) {
  bool old_gone = false, new_gone = false;
  auto* old_brush = new CountedBrush(&old_gone);
  auto* new_brush = new CountedBrush(&new_gone);
  BrushP holder(old_brush);
  BrushP other(new_brush);
  // holder had the sole reference to the old brush, so this call destroys it. The new brush then
  // counts two holders, other and holder.
  holder.Reset(new_brush);
  EXPECT_TRUE(old_gone);
  EXPECT_EQ(new_brush->GetRefCount(), 2u);
  holder = other;  // self-same again
  EXPECT_EQ(new_brush->GetRefCount(), 2u);
  holder.Reset();
  other.Reset();
  EXPECT_TRUE(new_gone);
}

TEST(SharedPImpl, CreatorResultsAreHeldOnce) {
  bool destroyed = false;
  {
    boost::intrusive_ptr<teskui::pennix::BrushInterface> made(new CountedBrush(&destroyed));
    BrushP holder(made);
    // The count went from 1 to 2 when holder was built; dropping made leaves holder's reference
    // alone.
    made.reset();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(dynamic_cast<CountedBrush*>(holder.Get())->GetRefCount(), 1u);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
