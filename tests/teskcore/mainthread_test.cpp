/*
 * Checks that being the main thread is a process-wide role, held by whichever thread last called
 * SetMainThread.
 */
#include "teskcore/threads/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace teskcore::threads {
namespace {

TEST(MainThreadTest, TheLoadingThreadIsMainUntilAnotherIsNamed) {
  // The test runner's own thread loaded the library.
  EXPECT_TRUE(CurrentThreadIsMainThread());
  // Starts as the wrong answer, so the check passes only if the worker really wrote its result.
  bool other_is_main = true;
  std::thread([&other_is_main] { other_is_main = CurrentThreadIsMainThread(); }).join();
  EXPECT_FALSE(other_is_main);

  bool named_is_main = false;
  std::thread([&named_is_main] {
    SetMainThread();
    named_is_main = CurrentThreadIsMainThread();
  }).join();
  EXPECT_TRUE(named_is_main);
  EXPECT_FALSE(CurrentThreadIsMainThread());

  SetMainThread();
  EXPECT_TRUE(CurrentThreadIsMainThread());
}

}  // namespace
}  // namespace teskcore::threads
