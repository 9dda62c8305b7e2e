/*
 * Tests the shared executor for CPU-bound work and the ManualExecutor that can stand in for it.
 * GetCPUBoundExecutor returns the thread pool, except while a ManualExecutor lives, when posted
 * work queues there until the test runs it. The tests use gates to learn when pool work has
 * reached a point, since posting does not wait.
 */
#include "teskcore/threads/Executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "teskcore/testing/ManualExecutor.h"
#include "teskcore/threads/Gate.h"
#include "watchdog.h"

namespace teskcore::threads {
namespace {

using namespace std::chrono_literals;
using testing::ManualExecutor;
using testing::Watchdog;

TEST(CPUBoundExecutorTest, RunsPostedWorkOnPoolThreads) {
  const Watchdog watchdog(60s, "CPU-bound executor");
  constexpr int kTasks = 100;
  std::atomic<int> ran{0};
  std::atomic<int> on_caller{0};
  Gate all_done;
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < kTasks; ++i) {
    GetCPUBoundExecutor()->post([&] {
      // The thread check comes before the count, so by the time the hundredth task opens the gate,
      // on_caller holds the result of all of them.
      if (std::this_thread::get_id() == caller) ++on_caller;
      if (++ran == kTasks) all_done.Open();
    });
  }
  EXPECT_TRUE(all_done.PassThrough(-1));
  EXPECT_EQ(ran.load(), kTasks);
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(CPUBoundExecutorTest, EscapingExceptionDoesNotStopLaterWork) {
  const Watchdog watchdog(60s, "CPU-bound executor after a throw");
  Gate done;
  // If an exception ended the pool thread it escaped on, sixteen of them could leave none to run
  // the task posted next.
  for (int i = 0; i < 16; ++i) GetCPUBoundExecutor()->post([] { throw std::runtime_error("solve failed"); });
  GetCPUBoundExecutor()->post([&done] { done.Open(); });
  EXPECT_TRUE(done.PassThrough(-1));
}

// What a host reads to know a computation is still on: work counts from
// its posting until it has ended, thrown or not.
TEST(CPUBoundExecutorTest, WorkCountsAsUnfinishedUntilItEnds) {
  const Watchdog watchdog(60s, "unfinished CPU-bound work");
  const std::size_t before = UnfinishedCPUBoundWork();
  Gate release, throwing_done;
  // This task holds a pool thread until release opens, so the throwing one below needs another
  // thread to run on.
  GetCPUBoundExecutor()->post([&release] { release.PassThrough(-1); });
  GetCPUBoundExecutor()->post([&throwing_done] {
    throwing_done.Open();
    throw std::runtime_error("solve failed");
  });
  EXPECT_TRUE(throwing_done.PassThrough(-1));
  // At least one, not exactly one: the blocked task counts for certain, while the throwing task
  // has opened its gate but may not have ended yet.
  EXPECT_GE(UnfinishedCPUBoundWork(), before + 1);
  release.Open();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // A task counts until after its last statement, so it cannot signal that moment itself. The
  // count is polled instead, with a limit of 30 s.
  while (UnfinishedCPUBoundWork() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(UnfinishedCPUBoundWork(), before);
  {
    ManualExecutor manual;
    GetCPUBoundExecutor()->post([] {});
    EXPECT_EQ(UnfinishedCPUBoundWork(), before) << "work a replacement holds is the replacement's";
  }
}

TEST(ManualExecutorTest, RunsWorkOnlyWhenTold) {
  Executor* const pool = GetCPUBoundExecutor();
  {
    ManualExecutor manual;
    EXPECT_EQ(GetCPUBoundExecutor(), &manual);
    int ran = 0;
    GetCPUBoundExecutor()->post([&ran] { ran += 1; });
    GetCPUBoundExecutor()->post([&] {
      ran += 10;
      // Posted from inside a running task, so it joins the queue only while RunPending is already
      // at work.
      GetCPUBoundExecutor()->post([&ran] { ran += 100; });
    });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(manual.GetPendingCount(), 2u);
    EXPECT_TRUE(manual.RunOne());
    EXPECT_EQ(ran, 1);
    // Two tasks run here, the one left waiting and the one it posts, so ran goes from 1 to 11 to
    // 111.
    EXPECT_EQ(manual.RunPending(), 2u);
    EXPECT_EQ(ran, 111);
    EXPECT_FALSE(manual.RunOne());
  }
  EXPECT_EQ(GetCPUBoundExecutor(), pool);
}

TEST(ManualExecutorTest, WorkNeverRunIsDroppedWithTheDouble) {
  bool ran = false;
  {
    ManualExecutor manual;
    GetCPUBoundExecutor()->post([&ran] { ran = true; });
  }
  // Checked after the executor is gone, so destroying it must not have run the queue.
  EXPECT_FALSE(ran);
}

TEST(ManualExecutorTest, WorkCanRunOnAThreadOfTheTestsChoosing) {
  const Watchdog watchdog(30s, "ManualExecutor on another thread");
  ManualExecutor manual;
  Gate finished;
  std::thread::id ran_on;
  GetCPUBoundExecutor()->post([&] {
    ran_on = std::this_thread::get_id();
    finished.Open();
  });
  std::thread runner([&manual] { manual.RunPending(); });
  const auto runner_id = runner.get_id();
  EXPECT_TRUE(finished.PassThrough(-1));
  runner.join();
  // Read after the join, so the write to ran_on on the other thread is complete and visible.
  EXPECT_EQ(ran_on, runner_id);
}

}  // namespace
}  // namespace teskcore::threads
