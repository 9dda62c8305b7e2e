// The command entry: which operation each command and panel event runs, and
// how failures become the command's result.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "tests/effect/recording_fixture.h"

namespace vistrel::testing {
namespace {



// Commands go through DispatchCommand into a recording effect, and the operations it ran are
// compared with two tables that lead from a command or event number to an operation's name. Script
// entries make a chosen operation throw, show a message or answer a number, so a failure can be
// followed to the command's result, its message and its output flags. Reading the record also
// empties it, so a comparison covers just the commands sent since the last reading. Registration
// is tested apart, with a callback that stores its arguments in a global.
const std::map<int32_t, std::string> kCommandOperations = {
    {0, "About"},          {1, "GlobalSetup"},       {3, "GlobalSetdown"},
    {4, "ParamsSetup"},    {5, "SequenceSetup"},     {6, "SequenceResetup"},
    {7, "SequenceFlatten"}, {8, "SequenceSetdown"},  {9, "DoDialog"},
    {10, "FrameSetup"},    {11, "Render"},           {13, "UserChangedParam"},
    {14, "UpdateParamsUI"}, {18, "QueryDynamicFlags"}, {22, "ArbitraryCallback"},
    {23, "SmartPreRender"}, {24, "SmartRender"},     {27, "IdlePoll"},
    {28, "GetFlattenedSequenceData"},
};

// There is no entry for 8, and the test runs on to 13, so 8, 12 and 13 are expected to succeed
// without running an operation.
const std::map<int32_t, std::string> kEventOperations = {
    {0, "NewContext"}, {1, "Activate"},     {2, "DoClick"},      {3, "Drag"},
    {4, "Draw"},       {5, "Deactivate"},   {6, "CloseContext"}, {7, "Idle"},
    {9, "AdjustCursor"}, {10, "KeyDown"},   {11, "MouseExited"},
};

class EntryTest : public RecordingTest {};

TEST_F(EntryTest, EachCommandRunsItsOperationAndUnlistedOnesRunNothing) {
  // With a count of zero, parameter set-up adds no "AddParam" lines, so command 4 can be compared
  // with its single operation like the others.
  Script("ParamCount", "0");
  // The range covers gaps such as 2 and goes on past 28, the highest number in the table; an
  // unlisted command must still return no error.
  for (int32_t command = 0; command <= 40; ++command) {
    if (command == LF_Command_EVENT) continue;  // the event table below
    SCOPED_TRACE("command " + std::to_string(command));
    EXPECT_EQ(Command(command), LF_Err_NONE);
    const auto found = kCommandOperations.find(command);
    EXPECT_EQ(Operations(), found == kCommandOperations.end() ? Ops{} : Ops{found->second});
  }
}

TEST_F(EntryTest, EachPanelEventRunsItsOperationAndOthersRunNothing) {
  LF_EventExtra event{};
  for (int32_t type = 0; type <= 13; ++type) {
    SCOPED_TRACE("event " + std::to_string(type));
    event.event_type = type;
    EXPECT_EQ(Command(LF_Command_EVENT, &event), LF_Err_NONE);
    const auto found = kEventOperations.find(type);
    EXPECT_EQ(Operations(), found == kEventOperations.end() ? Ops{} : Ops{found->second});
  }
}

TEST_F(EntryTest, AThrownIntegerIsTheResultWithNoReport) {
  // The thrown number is returned unchanged. No report operation runs, so flags and message stay
  // as they were.
  Script("IdlePoll", "throw 514");
  EXPECT_EQ(Command(LF_Command_IDLE_POLL), 514);
  EXPECT_EQ(Operations(), Ops{"IdlePoll"});
  EXPECT_EQ(out.out_flags, 0);
  EXPECT_EQ(Message(), "");
}

TEST_F(EntryTest, OutOfMemoryIsReportedWithTheFrameAndGivesFour) {
  Script("Render", "bad_alloc");
  EXPECT_EQ(Command(LF_Command_RENDER), LF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Operations(), (Ops{"Render", "ReportOutOfMemoryError"}));
  EXPECT_EQ(Message(), "Vistrel out of memory on frame 0.");
  // Only this bit is asked for, so other output flags may be set beside it.
  EXPECT_EQ(out.out_flags & 0x100, 0x100);
}

TEST_F(EntryTest, AnyOtherExceptionIsReportedAndGivesOne) {
  Script("SmartRender", "runtime_error");
  EXPECT_EQ(Command(LF_Command_SMART_RENDER), 1);
  EXPECT_EQ(Operations(), (Ops{"SmartRender", "ReportUnknownError"}));
  EXPECT_EQ(Message(), "unknown exception on frame 0 in Vistrel.");
  EXPECT_EQ(out.out_flags & 0x100, 0x100);
}

// A report that fails in turn never escapes the entry: the host still gets
// 4 or 1, whether the report's own suite is refused or it throws outright.
TEST_F(EntryTest, AReportThatFailsStillGivesFourOrOne) {
  // The report puts the effect's name in its text and needs this suite for it. The refusal ends
  // the report early, and the suite holder's own message is what remains.
  host.Refuse(LF_QXPRIVATEEFFECTSUITE3_NAME, 3);
  Script("Render", "bad_alloc");
  Script("SmartRender", "runtime_error");
  EXPECT_EQ(Command(LF_Command_RENDER), LF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(Command(LF_Command_SMART_RENDER), 1);

  Script("Report", "runtime_error");
  EXPECT_EQ(Command(LF_Command_RENDER), LF_Err_OUT_OF_MEMORY);
  // The report now throws an integer, which would become the result if it came from an operation.
  // Here it must not replace the 1 of the failure being reported.
  Script("Report", "throw 13");
  EXPECT_EQ(Command(LF_Command_SMART_RENDER), 1);
}

TEST_F(EntryTest, AMessageWithoutAFailureReturnsZero) {
  Script("About", "message");
  EXPECT_EQ(Command(LF_Command_ABOUT), LF_Err_NONE);
  EXPECT_EQ(Message(), "Shown.");
  // The flag comes from the message alone; the command itself succeeded and returned zero.
  EXPECT_EQ(out.out_flags, 0x100);
}

TEST_F(EntryTest, ParameterSetUpAddsTheRangeAndSetsTheCount) {
  Script("ParamCount", "21");
  EXPECT_EQ(Command(LF_Command_PARAMS_SETUP), LF_Err_NONE);
  EXPECT_EQ(out.num_params, 21);
  EXPECT_EQ(effect->params.size(), 1u + 21u);  // after the input layer
}

TEST_F(EntryTest, AFailingParameterStopsTheRangeAndLeavesTheCount) {
  Script("ParamCount", "21");
  // The sixth parameter, index 5, answers 7 as its return value instead of throwing.
  Script("AddParam/5", "7");
  // A starting value that is neither 0 nor 21 shows whether the count was written at all.
  out.num_params = 1;
  EXPECT_EQ(Command(LF_Command_PARAMS_SETUP), 7);
  // The failing index 5 is in the list because it was tried; 6 to 20 are not, because the range
  // stops there.
  const Ops expected = {"ParamsSetup", "AddParam 0", "AddParam 1", "AddParam 2",
                        "AddParam 3",  "AddParam 4", "AddParam 5"};
  EXPECT_EQ(Operations(), expected);
  EXPECT_EQ(out.num_params, 1);
  EXPECT_EQ(effect->params.size(), 1u + 5u);  // indices 0 to 4 stay
}

TEST_F(EntryTest, AnEmptyRangeStillSetsTheCount) {
  Script("ParamCount", "0");
  // Starts at 9 so that the zero expected below must have been written by the command.
  out.num_params = 9;
  EXPECT_EQ(Command(LF_Command_PARAMS_SETUP), LF_Err_NONE);
  EXPECT_EQ(out.num_params, 0);
}

// Calls overlap on render threads; each has its own effect object, so
// results and messages never cross.
TEST_F(EntryTest, OverlappingCallsKeepTheirOwnResults) {
  // Both scripts are in place before the threads start, and each thread's operation fails in its
  // own way: one with a plain code, the other with a report.
  Script("Render", "throw 514");
  Script("SmartRender", "runtime_error");
  // Stops at the first wrong result and returns a bool, so the checks themselves are made on the
  // main thread.
  auto run = [this](int32_t command, LF_Err expected) {
    for (int i = 0; i < 200; ++i) {
      // A fresh output record for each call keeps one call's flags and message from hiding in the
      // next.
      LF_OutData own{};
      const LF_Err error =
          qel::effect::DispatchCommand<RecordingEffect>(command, &in, &own, nullptr, nullptr, nullptr);
      if (error != expected) return false;
      // A thrown integer sets no flags, so a flag here could only have come across from the
      // reporting command on the other thread.
      if (command == LF_Command_RENDER && own.out_flags != 0) return false;
    }
    return true;
  };
  // A thread's join has no time limit but a future's wait has one, so the promises are what the
  // watchdog can watch.
  std::promise<bool> first_done, second_done;
  auto first = first_done.get_future();
  auto second = second_done.get_future();
  std::thread a([&] { first_done.set_value(run(LF_Command_RENDER, 514)); });
  std::thread b([&] { second_done.set_value(run(LF_Command_SMART_RENDER, 1)); });
  // Watchdog: a hang aborts the test program instead of blocking the suite.
  for (auto* done : {&first, &second}) {
    if (done->wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "overlapping commands hang";
      // Returning instead would destroy threads that are still joinable, and joining them would
      // wait on the hang.
      std::abort();
    }
  }
  a.join();
  b.join();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
}

// `answer` is set by the test before the call; the other fields are filled in by the callback.
struct RegistrationCall {
  int calls = 0;
  void* host = nullptr;
  std::vector<std::string> texts;
  std::vector<int32_t> numbers;
  LF_Err answer = 0;
};
// Global because the callback's only free argument, `host`, is itself under test and cannot carry
// the record.
RegistrationCall registration;

LF_Err RecordRegistration(void* host, const char* name_key, const char* match_name, const char* category_key,
                          const char* entry_point_name, int32_t kind, int32_t v1, int32_t v2, int32_t v3) {
  ++registration.calls;
  registration.host = host;
  // The texts are copied into strings, so the caller's pointers need to live only as long as the
  // call.
  registration.texts = {name_key, match_name, category_key, entry_point_name};
  registration.numbers = {kind, v1, v2, v3};
  return registration.answer;
}

TEST(Registration, CallsTheHostOnceAndReturnsItsAnswer) {
  // Clears what an earlier run in the same process left, which would make the count of calls
  // wrong.
  registration = RegistrationCall{};
  registration.answer = 7;
  // Only the address matters: it must reach the callback unchanged.
  int host_word = 0;
  EXPECT_EQ(qel::effect::RegisterEffect(&host_word, &RecordRegistration), 7);
  EXPECT_EQ(registration.calls, 1);
  EXPECT_EQ(registration.host, &host_word);
  const std::vector<std::string> texts = {"$$$/QX/Effect/Name/Vistrel=Vistrel", "ZNTR Vistrel",
                                          "$$$/Quarrim/FiltersAndEffects/Category/Perspective=Perspective",
                                          "EffectMainExtra"};
  EXPECT_EQ(registration.texts, texts);
  EXPECT_EQ(registration.numbers, (std::vector<int32_t>{0x65464b54, 13, 17, 9}));
}

}  // namespace
}  // namespace vistrel::testing
