/*
 * Checks how a flag is derived from one text entry in the debug database: which texts turn it on,
 * how long the first answer holds, and whether concurrent first callers agree. The entry and the
 * cached answer both outlive a single test, so the fixture clears them before and after each one.
 * A test that needs a fresh reading changes the entry, drops the cache and only then calls the
 * getter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qel/effect/DebugFlags.h"
#include "teskcore/debug/DebugDatabase.h"
#include "tests/support/debug_flags_reset.h"
#include "watchdog.h"

namespace {

using qel::effect::GetShowExperimentalEffectParameters;
using vistrel::support::ResetShowExperimentalEffectParametersCache;

constexpr const char* kKey = "ShowExperimentalEffectParameters";

class ShowExperimentalTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(std::nullopt); }
  void TearDown() override { Reset(std::nullopt); }

  // Nullopt removes the entry, which is a different case from storing an empty string.
  static void Reset(const std::optional<std::string>& entry) {
    auto& db = teskcore::debug::DebugDatabase::Instance();
    if (entry) {
      db.SetEntry(kKey, *entry);
    } else {
      db.RemoveEntry(kKey);
    }
    ResetShowExperimentalEffectParametersCache();
  }
};

TEST_F(ShowExperimentalTest, TrueExactlyForTheTextTrue) {
  struct Case {
    std::optional<std::string> entry;
    bool expected;
  };
  // The near misses rule out case folding, trimming and prefix matching. The last text is built
  // with an explicit length of 5 to keep its NUL; a comparison stopping there would see plain
  // "true".
  const Case cases[] = {{"true", true},   {std::nullopt, false}, {"false", false},
                        {"True", false},  {"TRUE", false},       {"true ", false},
                        {" true", false}, {"1", false},          {"", false},
                        {"truex", false}, {"tru", false},        {std::string("true\0", 5), false}};
  for (const auto& c : cases) {
    Reset(c.entry);
    EXPECT_EQ(GetShowExperimentalEffectParameters(), c.expected)
        << (c.entry ? "\"" + *c.entry + "\"" : "absent");
  }
}

TEST_F(ShowExperimentalTest, FirstAnswerIsCachedUntilReset) {
  Reset("true");
  EXPECT_TRUE(GetShowExperimentalEffectParameters());
  teskcore::debug::DebugDatabase::Instance().SetEntry(kKey, "false");
  EXPECT_TRUE(GetShowExperimentalEffectParameters());
  teskcore::debug::DebugDatabase::Instance().RemoveEntry(kKey);
  EXPECT_TRUE(GetShowExperimentalEffectParameters());
  ResetShowExperimentalEffectParametersCache();
  EXPECT_FALSE(GetShowExperimentalEffectParameters());
  teskcore::debug::DebugDatabase::Instance().SetEntry(kKey, "true");
  EXPECT_FALSE(GetShowExperimentalEffectParameters());
}

// First calls race with the entry changing under them: whatever the first
// read saw, every caller gets that one answer.
TEST_F(ShowExperimentalTest, RacingFirstCallsAllGetOneAnswer) {
  const vistrel_test::Watchdog watchdog(std::chrono::seconds(60));
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    Reset(round % 2 == 0 ? "true" : "false");
    std::atomic<bool> go{false};
    // -1 is neither answer, so a slot left unwritten cannot match. Each thread writes only its own
    // int.
    std::vector<int> answers(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        answers[t] = GetShowExperimentalEffectParameters() ? 1 : 0;
      });
    }
    go.store(true);
    teskcore::debug::DebugDatabase::Instance().SetEntry(kKey, round % 2 == 0 ? "false" : "true");
    for (auto& thread : threads) thread.join();
    // Either value may win the race; only agreement with the cached one is required.
    const int settled = GetShowExperimentalEffectParameters() ? 1 : 0;
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(answers[t], settled) << "round " << round;
  }
}

}  // namespace
