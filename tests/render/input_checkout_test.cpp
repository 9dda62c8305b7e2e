// The scoped input check-out of a smart render.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "qel/effect/InputCheckoutHelper.h"
#include "tests/render/smart_frames.h"

namespace vistrel::testing {
namespace {

using qel::effect::InputCheckoutHelper;
using Lines = std::vector<std::string>;

// Creates the check-out helper against a simulated host that logs check-outs and check-ins as "out
// n" and "in n". The constructor takes the frame out and stores its image pointer; the destructor
// gives the frame back if there was an image. Tests read the log once the helper's scope has ended
// to see what was called and in which order.
class InputCheckoutTest : public SmartFramesTest {};

TEST_F(InputCheckoutTest, AnImageIsCheckedInOnceAlsoWhenAnExceptionLeaves) {
  AddFrame(4);
  LF_World* image = nullptr;
  {
    const InputCheckoutHelper helper(&extra, in.effect_ref, 4, &image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Events(), (Lines{"out 4"}));
  }
  EXPECT_EQ(Events(), (Lines{"out 4", "in 4"}));
  EXPECT_THROW(
      {
        const InputCheckoutHelper helper(&extra, in.effect_ref, 4, &image);
        throw std::runtime_error("the command fails");
      },
      std::runtime_error);
  EXPECT_EQ(Events(), (Lines{"out 4", "in 4", "out 4", "in 4"}));
  EXPECT_EQ(Held(), 0);
}

TEST_F(InputCheckoutTest, WithoutAnImageNothingIsCheckedIn) {
  AddFrame(2, false);
  // A pointer that is not null and is not followed; finding null afterwards proves the helper
  // wrote it.
  LF_World* image = reinterpret_cast<LF_World*>(&in);  // not left as it was
  { const InputCheckoutHelper helper(&extra, in.effect_ref, 2, &image); }
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(Events(), (Lines{"out 2"}));
}

// A constructor that throws leaves no object, so no destructor runs and no check-in follows.
TEST_F(InputCheckoutTest, AFailedCheckoutIsThrownAndNothingIsCheckedIn) {
  AddFrame(3);
  host.Injector().Fail("checkout_layer_pixels 3", 1, 7);
  LF_World* image = nullptr;
  try {
    const InputCheckoutHelper helper(&extra, in.effect_ref, 3, &image);
    FAIL() << "no throw";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, 7);
  }
  EXPECT_TRUE(Events().empty());  // the refused call writes nothing down
  EXPECT_EQ(image, nullptr);
}

// The check-in is tried and logged, but its code 9 is dropped: an exception leaving a destructor
// would normally end the program.
TEST_F(InputCheckoutTest, AFailedCheckinThrowsNothing) {
  AddFrame(3);
  host.Injector().Fail("checkin_layer_pixels 3", 1, 9);
  LF_World* image = nullptr;
  EXPECT_NO_THROW({ const InputCheckoutHelper helper(&extra, in.effect_ref, 3, &image); });
  EXPECT_EQ(Events(), (Lines{"out 3", "in 3"}));
}

TEST_F(InputCheckoutTest, AReplacementIsOutBeforeTheOldOneComesIn) {
  AddFrame(1);
  AddFrame(2);
  LF_World* image = nullptr;
  auto held = std::make_unique<InputCheckoutHelper>(&extra, in.effect_ref, 1, &image);
  // The new helper is built before the assignment destroys the old one, so two frames are out for
  // a moment.
  held = std::make_unique<InputCheckoutHelper>(&extra, in.effect_ref, 2, &image);
  EXPECT_EQ(Events(), (Lines{"out 1", "out 2", "in 1"}));
  EXPECT_EQ(MaxHeld(), 2);
  held.reset();
  EXPECT_EQ(Events(), (Lines{"out 1", "out 2", "in 1", "in 2"}));
}

}  // namespace
}  // namespace vistrel::testing
