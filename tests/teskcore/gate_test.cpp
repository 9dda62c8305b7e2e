/*
 * Tests the gate on which threads wait for another thread's signal. PassThrough takes a limit in
 * milliseconds, where 0 only tests and -1 waits without limit, and returns whether the gate was
 * open. Deadlines are counted on the tick clock, so a FakeClock can make a three-minute wait run
 * out at once.
 */
#include "teskcore/threads/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "teskcore/testing/FakeClock.h"
#include "watchdog.h"

namespace teskcore::threads {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Watchdog;

TEST(GateTest, StartsClosedAndZeroOnlyTests) {
  Gate gate;
  EXPECT_FALSE(gate.IsOpen());
  EXPECT_FALSE(gate.PassThrough(0));
  gate.Open();
  EXPECT_TRUE(gate.PassThrough(0));
  // Passing does not close the gate; it stays open until Close.
  EXPECT_TRUE(gate.PassThrough(-1));
  EXPECT_TRUE(gate.PassThrough(180000));
  gate.Close();
  EXPECT_FALSE(gate.PassThrough(0));
}

TEST(GateTest, WaitWithoutLimitIsReleasedFromAnotherThread) {
  const Watchdog watchdog(30s, "Gate::PassThrough(-1)");
  Gate gate;
  std::thread opener([&gate] {
    // Gives the main thread time to start waiting, though the result is the same if the gate opens
    // first.
    std::this_thread::sleep_for(20ms);
    gate.Open();
  });
  EXPECT_TRUE(gate.PassThrough(-1));
  opener.join();
}

TEST(GateTest, OpenLetsEveryWaiterThrough) {
  const Watchdog watchdog(30s, "Gate waiters");
  Gate gate;
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i) {
    waiters.emplace_back([&gate, &passed, i] {
      // Half the threads wait without limit and half with ten minutes, so a single Open must wake
      // both kinds.
      if (gate.PassThrough(i % 2 == 0 ? -1 : 600000)) ++passed;
    });
  }
  std::this_thread::sleep_for(10ms);
  gate.Open();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(passed.load(), 6);
}

TEST(GateTest, RealTimeoutRunsOut) {
  Gate gate;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gate.PassThrough(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);  // deadlines count whole 100 ns ticks
}

// The RPC client's status wait: 180000 ms on the test clock must fail as soon
// as the clock has moved 180 s, not after three real minutes.
TEST(GateTest, FakeClockDrivesTheDeadline) {
  const Watchdog watchdog(30s, "Gate deadline under FakeClock");
  FakeClock clock;
  Gate gate;
  std::atomic<bool> done{false};
  auto result = std::async(std::launch::async, [&] {
    const bool passed = gate.PassThrough(180000);
    done = true;
    return passed;
  });

  // The waiter must be in its timed wait before the clock moves. Otherwise its deadline could be
  // counted from the advanced time and would not be reached below.
  ASSERT_TRUE(FakeClock::AwaitTimedWaiters(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done.load());
  // One millisecond short of the limit, so the waiter must still be blocked.
  clock.Advance(179999ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done.load()) << "woke before its deadline";

  const auto advanced_at = std::chrono::steady_clock::now();
  clock.Advance(1ms);
  EXPECT_EQ(result.wait_for(5s), std::future_status::ready);
  const auto latency = std::chrono::steady_clock::now() - advanced_at;
  // False means the deadline passed with the gate still closed.
  EXPECT_FALSE(result.get());
  EXPECT_LT(latency, 1s) << "a waiter should wake within milliseconds of the clock passing its deadline";
}

TEST(GateTest, OpeningBeforeTheFakeDeadlinePasses) {
  const Watchdog watchdog(30s, "Gate open under FakeClock");
  FakeClock clock;
  Gate gate;
  auto result = std::async(std::launch::async, [&] { return gate.PassThrough(180000); });
  ASSERT_TRUE(FakeClock::AwaitTimedWaiters(1));
  // 100 s is less than the 180 s limit, so the result must come from Open and not from the
  // deadline.
  clock.Advance(100s);
  gate.Open();
  EXPECT_TRUE(result.get());
}

}  // namespace
}  // namespace teskcore::threads
