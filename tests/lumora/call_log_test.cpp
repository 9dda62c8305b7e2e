// The host's call log over a long session: a bounded window of recent
// lines, counts over everything.
#include "lumora/host/CallLog.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::host {
namespace {

TEST(CallLog, KeepsTheRecentLinesAndCountsThemAll) {
  CallLog log;
  // Longer than the window several times over and no multiple of it, so old lines must have been
  // dropped.
  const std::size_t total = CallLog::kWindow * 3 + 17;
  for (std::size_t i = 0; i < total; ++i) {
    log.Record(i % 2 ? "callback copy" : "checkout " + std::to_string(i % 10));
  }
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), CallLog::kWindow);
  EXPECT_EQ(entries.back(), (total - 1) % 2 ? "callback copy" : "checkout " + std::to_string((total - 1) % 10));
  EXPECT_EQ(log.Total(), total);
  EXPECT_EQ(log.Count("callback copy"), total / 2);
  EXPECT_EQ(log.Count("checkout"), total - total / 2);
  // The indices 4, 14, 24 and so on record this line. With 17 lines that is two, and (17 + 5) / 10
  // = 2.
  EXPECT_EQ(log.Count("checkout 4"), (total + 5) / 10);
  // A query matches whole leading words: "checkout" covers "checkout 4", but "checkout 4" and
  // "checkout 44" stay apart.
  EXPECT_EQ(log.Count("checkout 44"), 0u);
  EXPECT_EQ(log.Count("callback"), total / 2);
  EXPECT_EQ(log.Count("call"), 0u);  // a word, not a prefix
  log.Clear();
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(log.Total(), 0u);
  EXPECT_EQ(log.Count("callback copy"), 0u);
}

TEST(CallLog, DistinctLinesPastTheLimitAreCountedInTheTotalOnly) {
  CallLog log;
  for (std::size_t i = 0; i < CallLog::kDistinctLines + 10; ++i) log.Record("new_handle " + std::to_string(i));
  // This text was among the first lines and already has its own counter, so it still counts
  // although the table is full. That gives kDistinctLines + 1 under "new_handle", while the ten
  // late texts appear only in the total.
  log.Record("new_handle 3");
  EXPECT_EQ(log.Total(), CallLog::kDistinctLines + 11);
  EXPECT_EQ(log.Count("new_handle"), CallLog::kDistinctLines + 1);
  EXPECT_EQ(log.Count("new_handle 3"), 2u);
}

}  // namespace
}  // namespace lumora::host
