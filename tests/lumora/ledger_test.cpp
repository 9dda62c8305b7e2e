// The ledger names exactly what a command left open.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "lumora/suites/CompositionSuites.h"

namespace lumora::testing {
namespace {

// Checks that the host's ledger reports what was taken and not given back. RunCommand takes three
// kinds of resource inside one command and leaves out the return named by its argument; EndCommand
// then lists what is still open. The later tests do the same for handles, worlds and locks, some
// over a whole run. Misuse, such as a surplus unlock, goes to a separate list of flags and not
// among the open entries.
enum class LeaveOpen { kNothing, kCheckout, kStreamRef, kUndoGroup };

struct LedgerCase {
  const char* label;
  LeaveOpen leave;
  const char* expected;  // the one line reported, or "" for none
};

class LedgerTest : public HostTest, public ::testing::WithParamInterface<LedgerCase> {
 protected:
  // A command that takes a parameter, a stream reference and an undo group,
  // and gives back all but the one the case names.
  void RunCommand(LeaveOpen leave) {
    host::EffectInstance& effect = host_.AddEffect(0);
    host::ParamSlot slot;
    slot.def.param_type = LF_Param_CHECKBOX;
    effect.params.push_back(slot);
    host::Layer layer;
    // The first layer's id is part of the expected text, "layer 100", so adding a layer before
    // this one would change the report.
    const auto layer_h = reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(host_.Comp().AddLayer(layer).id));

    host_.BeginCommand("test");
    LF_ParamDef record{};
    // A failed ASSERT leaves only this method; the test goes on and then fails on the report as
    // well.
    ASSERT_EQ(host_.Callbacks().checkout_param(host_.RefOf(effect), 1, 0, 1, 25, &record), LF_Err_NONE);
    const auto* streams = Acquire<QXGP_StreamSuite9>(QXGP_STREAMSUITE9_NAME, 9);
    QXGP_StreamRefH stream = nullptr;
    // Stream 28 and the group name below return word for word in the expected lines.
    ASSERT_EQ(streams->get_new_layer_stream(0, layer_h, 28, &stream), LF_Err_NONE);
    const auto* utility = Acquire<QXGP_UtilitySuite11>(QXGP_UTILITYSUITE11_NAME, 11);
    ASSERT_EQ(utility->start_undo_group("Create Vistrel Point"), LF_Err_NONE);

    if (leave != LeaveOpen::kCheckout) host_.Callbacks().checkin_param(host_.RefOf(effect), &record);
    if (leave != LeaveOpen::kStreamRef) streams->dispose_stream(stream);
    if (leave != LeaveOpen::kUndoGroup) utility->end_undo_group();
    // Both suites are released in every case, or they could add lines of their own to the report.
    Release(QXGP_UTILITYSUITE11_NAME, 11);
    Release(QXGP_STREAMSUITE9_NAME, 9);
  }
};

TEST_P(LedgerTest, NamesExactlyTheOneLeftOpen) {
  const LedgerCase& c = GetParam();
  RunCommand(c.leave);
  const auto open = host_.EndCommand();
  if (c.expected[0] == '\0') {
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(open.empty()) << open.front();
  } else {
    // Has to stop the test when the list is empty, since front() needs an entry.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front(), c.expected);
  }
  EXPECT_TRUE(host_.GetLedger().Flags().empty());
  // What a command left open is reported once.
  EXPECT_TRUE(host_.EndCommand().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerTest,
                         ::testing::Values(LedgerCase{"Balanced", LeaveOpen::kNothing, ""},
                                           LedgerCase{"Checkout", LeaveOpen::kCheckout, "parameter check-out of parameter 1"},
                                           LedgerCase{"StreamRef", LeaveOpen::kStreamRef, "stream reference 28 of layer 100"},
                                           LedgerCase{"UndoGroup", LeaveOpen::kUndoGroup,
                                                      "undo group \"Create Vistrel Point\""}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(HostTest, HandlesAndWorldsBalanceAtTheEndOfTheRun) {
  const LF_Handle h = host_.Utils()->new_handle(16);
  LF_World world;
  ASSERT_EQ(host_.NewWorld(4, 4, host::images::Depth::k8, true, false, &world), LF_Err_NONE);
  // The two entries are the handle and the world. Reporting does not drop them: both are disposed
  // of afterwards and the second report is empty.
  EXPECT_EQ(host_.EndRun().size(), 2u);
  host_.Utils()->dispose_handle(h);
  host_.Utils()->dispose_world(reinterpret_cast<LF_EffectRef>(1), &world);
  EXPECT_TRUE(host_.EndRun().empty());
}

TEST_F(HostTest, DisposingALentWorldIsFlaggedAndLeavesIt) {
  LF_World* lent = host_.NewLentWorld(2, 2, host::images::Depth::k8);
  // Returns no error although the world is only lent; the flag is the one sign of the mistake, and
  // the pixels stay for the host to release.
  EXPECT_EQ(host_.Utils()->dispose_world(nullptr, lent), LF_Err_NONE);
  ASSERT_EQ(host_.GetLedger().Flags().size(), 1u);
  EXPECT_NE(lent->data, nullptr);
  host_.ReleaseLentWorld(lent);
}

TEST_F(HostTest, LocksNestAndEachNeedsItsUnlock) {
  const LF_Handle h = host_.Utils()->new_handle(3);
  EXPECT_EQ(host_.Utils()->get_handle_size(h), 3u);
  void* a = host_.Utils()->lock_handle(h);
  // A second lock returns the same address and is counted separately, so one unlock leaves one
  // lock open.
  void* b = host_.Utils()->lock_handle(h);
  EXPECT_EQ(a, b);
  host_.Utils()->unlock_handle(h);
  EXPECT_EQ(host_.EndCommand().size(), 1u);  // one lock still open
  host_.Utils()->unlock_handle(h);
  host_.Utils()->unlock_handle(h);  // one too many
  // Just one flag: the unlock that came after the command's report still had its lock, and only
  // the last one had none.
  EXPECT_EQ(host_.GetLedger().Flags().size(), 1u);
  host_.Utils()->dispose_handle(h);
  EXPECT_TRUE(host_.EndRun().empty());
}

}  // namespace
}  // namespace lumora::testing
