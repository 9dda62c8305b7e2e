/*
 * Checks a meeting point for a fixed number of threads: Wait blocks until that many have arrived
 * and then returns true to them. A timed Wait that runs out abandons the point, and those still
 * waiting or arriving later get false. Both outcomes are final. Each test holds a watchdog,
 * because a missed wake-up would otherwise block it for good.
 */
#include "teskcore/threads/SyncPoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "teskcore/testing/FakeClock.h"
#include "watchdog.h"

namespace teskcore::threads {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Watchdog;

TEST(SyncPointTest, AllPartiesMeet) {
  const Watchdog watchdog(30s, "SyncPoint rendezvous");
  for (const int parties : {1, 2, 5}) {
    const auto point = SyncPoint::Create(parties);
    std::atomic<int> met{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < parties; ++i) {
      threads.emplace_back([&, i] {
        // Even threads wait without a limit and odd ones for up to 600000 ms, so both forms must
        // count as arrivals at the same point.
        if (i % 2 == 0 ? point->Wait() : point->Wait(600000)) ++met;
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(met.load(), parties);
    EXPECT_FALSE(point->IsAbandoned());
  }
}

TEST(SyncPointTest, UntimedWaitWorksWithoutSharedOwnership) {
  const Watchdog watchdog(30s, "SyncPoint on the stack");
  SyncPoint point(2);
  std::thread other([&point] { point.Wait(); });
  EXPECT_TRUE(point.Wait());
  other.join();
  // A timed wait needs a point owned by a shared_ptr, so this one on the stack refuses it even
  // though its meeting is complete.
  EXPECT_THROW(point.Wait(10), std::logic_error);
}

// The connection manager's rendezvous: the waiting side gives up, drops its
// reference and returns; the callback arrives later, must not block and must
// not touch freed memory.
TEST(SyncPointTest, TimeoutAbandonsAndALatePartyReturnsAtOnce) {
  const Watchdog watchdog(30s, "SyncPoint late party");
  std::promise<void> waiter_gave_up;
  auto callback = [](std::shared_ptr<SyncPoint> point, std::shared_future<void> gave_up) {
    gave_up.wait();
    return point->Wait();
  };
  std::future<bool> late;
  {
    auto point = SyncPoint::Create(2);
    late = std::async(std::launch::async, callback, point, waiter_gave_up.get_future().share());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(point->Wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);  // deadlines count whole 100 ns ticks
    EXPECT_TRUE(point->IsAbandoned());
  }
  // Set only after the block above has dropped its reference, so the callback is surely late and
  // its side alone keeps the point alive.
  waiter_gave_up.set_value();
  EXPECT_FALSE(late.get());
}

TEST(SyncPointTest, FakeClockDrivesTheTimeoutAndWakesTheOthers) {
  const Watchdog watchdog(30s, "SyncPoint under FakeClock");
  FakeClock clock;
  const auto point = SyncPoint::Create(3);
  auto patient = std::async(std::launch::async, [point] { return point->Wait(); });
  auto bounded = std::async(std::launch::async, [point] { return point->Wait(5000); });
  // The clock may move only once the timed wait has begun; otherwise the deadline could be counted
  // from the advanced time and never be reached.
  ASSERT_TRUE(FakeClock::AwaitTimedWaiters(1));
  // Real time passing must not end the wait, since the deadline follows the fake clock.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(bounded.wait_for(0ms), std::future_status::timeout);
  clock.Advance(5s);
  EXPECT_FALSE(bounded.get());
  EXPECT_FALSE(patient.get()) << "an abandoned rendezvous releases everyone still waiting";
  EXPECT_FALSE(point->Wait(1000));
}

TEST(SyncPointTest, PartyArrivingBeforeTheDeadlineMeets) {
  const Watchdog watchdog(30s, "SyncPoint in time");
  FakeClock clock;
  const auto point = SyncPoint::Create(2);
  auto bounded = std::async(std::launch::async, [point] { return point->Wait(180000); });
  ASSERT_TRUE(FakeClock::AwaitTimedWaiters(1));
  // One second short of the 180000 ms limit, so the second party still arrives in time.
  clock.Advance(179s);
  EXPECT_TRUE(point->Wait());
  EXPECT_TRUE(bounded.get());
  EXPECT_TRUE(point->Wait(0)) << "a completed rendezvous stays complete";
}

}  // namespace
}  // namespace teskcore::threads
