// Through a loaded plug-in: a refused "LF World Suite" reaches the user as
// error 13 with the message shown.
#include <gtest/gtest.h>

#include "host/Driver.h"
#include "host/Footage.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

// Brings a plug-in to the point where it can render: load, global setup, then apply to a footage
// layer. TearDown undoes this in reverse and checks that nothing is left outstanding or flagged,
// so each test also proves that its error path cleans up.
class TrivialEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
    driver_ = std::make_unique<driver::Driver>(host_, *module_);
    ASSERT_TRUE(driver_->GlobalSetup().Ok());
    instance_ = &driver_->Apply(driver::AddFootageLayer(host_, 8, 4, 5, 25));
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp. Without a driver there is nothing to
    // undo.
    if (!driver_) return;
    EXPECT_TRUE(driver_->Remove(*instance_).Ok());
    EXPECT_TRUE(driver_->GlobalSetdown().Ok());
    EXPECT_TRUE(host_.EndRun().empty());
    EXPECT_TRUE(host_.GetLedger().Flags().empty());
  }

  host::Host host_;
  // The driver is built from the host and the module, so it is declared after both and is
  // destroyed before them.
  std::unique_ptr<driver::Module> module_;
  std::unique_ptr<driver::Driver> driver_;
  // Not owned: it points to the instance that Apply returned by reference.
  driver::Instance* instance_ = nullptr;
};

TEST_F(TrivialEffectTest, RefusedWorldSuiteGives13WithTheMessageShown) {
  // Refused only after SetUp, so setup and apply run normally and the render is the command that
  // fails.
  host_.Refuse(LF_WORLDSUITE2_NAME, 2);
  const driver::CommandResult r = driver_->Render(*instance_, 8);
  EXPECT_EQ(r.error, 13);
  EXPECT_EQ(r.out_flags & 0x100, 0x100);
  EXPECT_EQ(r.message, "Not able to acquire QXFX Suite.");
  EXPECT_TRUE(r.unbalanced.empty());
}

TEST_F(TrivialEffectTest, InjectedAcquireFailureGivesTheSameReport) {
  // Here the acquire call itself is made to fail, while the suite stays available. The user must
  // see the same error and message as for a refused suite.
  host_.Injector().Fail("acquire LF World Suite 2", 1, 7);
  const driver::CommandResult r = driver_->SmartRender(*instance_, 16);
  EXPECT_EQ(r.error, 13);
  EXPECT_EQ(r.out_flags & 0x100, 0x100);
  EXPECT_EQ(r.message, "Not able to acquire QXFX Suite.");
  // The input checked out before the failure was checked back in.
  EXPECT_TRUE(r.unbalanced.empty());
  EXPECT_EQ(host_.Log().Count("checkin_layer_pixels 0"), 1u);
}

}  // namespace
}  // namespace lumora::testing
