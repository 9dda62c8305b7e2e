/*
 * Checks the process-wide trace levels and the sink that receives trace lines. A category's level
 * decides what TraceEnabled answers, and changing the settings moves a change count; Trace itself
 * delivers its line even when no level is set. Because this state outlives a test, the fixture
 * resets it before and after each one.
 */
#include "teskcore/debug/Trace.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace teskcore::debug {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearTraceLevels();
    // The text is copied because the view may point into a temporary, as with Trace(line.str())
    // below.
    SetTraceSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captured this fixture, so it must be gone before the fixture is destroyed.
    SetTraceSink({});
    ClearTraceLevels();
  }

  // Has no lock of its own: the test with many threads relies on Trace calling the sink for one
  // line at a time.
  std::vector<std::string> lines_;
};

TEST_F(TraceTest, EachCategoryHasItsOwnLevel) {
  EXPECT_FALSE(TraceEnabled("AnalyzerServer", 5, true));
  SetTraceLevel("AnalyzerServer", 5);
  // A level admits itself and lower ones, so 5 lets 1 and 5 through but not 8. Category names are
  // case-sensitive.
  EXPECT_TRUE(TraceEnabled("AnalyzerServer", 1, true));
  EXPECT_TRUE(TraceEnabled("AnalyzerServer", 5, true));
  EXPECT_FALSE(TraceEnabled("AnalyzerServer", 8, true));
  EXPECT_FALSE(TraceEnabled("StateBinaryConverter", 5, true));
  EXPECT_FALSE(TraceEnabled("analyzerserver", 5, true));
  SetTraceLevel("AnalyzerServer", 8);
  EXPECT_TRUE(TraceEnabled("AnalyzerServer", 8, true));
  ClearTraceLevel("AnalyzerServer");
  EXPECT_FALSE(TraceEnabled("AnalyzerServer", 1, true));
}

TEST_F(TraceTest, ChangeCountMovesWithEverySettingAndIsNeverMinusOne) {
  // Keeps all counts seen, so returning to an older value fails as well as not moving.
  std::set<std::int32_t> seen{TraceChangeCount()};
  SetTraceLevel("Vistrel Profile Data", 5);
  EXPECT_TRUE(seen.insert(TraceChangeCount()).second);
  ClearTraceLevel("Vistrel Profile Data");
  EXPECT_TRUE(seen.insert(TraceChangeCount()).second);
  // No level is left to clear at this point, yet the call still has to move the count.
  ClearTraceLevels();
  EXPECT_TRUE(seen.insert(TraceChangeCount()).second);
  EXPECT_EQ(seen.count(-1), 0u);
  const std::int32_t before = TraceChangeCount();
  EXPECT_FALSE(TraceEnabled("x", 1, true));
  Trace("line\r\n");
  EXPECT_EQ(TraceChangeCount(), before);
}

TEST_F(TraceTest, LinesReachTheSinkUnchanged) {
  Trace("<12> <StateBinaryConverter> <5> solveCompleteB = 1\r\n");
  Trace("");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "<12> <StateBinaryConverter> <5> solveCompleteB = 1\r\n");
  EXPECT_EQ(lines_[1], "");
}

TEST_F(TraceTest, ReplacingTheSinkReturnsThePreviousOne) {
  std::vector<std::string> other;
  TraceSink previous = SetTraceSink([&other](std::string_view line) { other.emplace_back(line); });
  Trace("a");
  ASSERT_TRUE(previous);
  // The returned sink is the fixture's and still works when called directly, so "b" lands in
  // lines_.
  previous("b");
  EXPECT_EQ(other, std::vector<std::string>{"a"});
  EXPECT_EQ(lines_, std::vector<std::string>{"b"});
}

TEST_F(TraceTest, LinesFromManyThreadsArriveWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::ostringstream line;
      line << "<" << GetCurrentThreadID() << "> <T> <5> thread " << t << "\r\n";
      for (int i = 0; i < kLines; ++i) Trace(line.str());
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(lines_.size(), static_cast<std::size_t>(kThreads * kLines));
  // A split line would fail here, and lines run together would already have changed the total of
  // 4000.
  for (const auto& line : lines_) {
    EXPECT_TRUE(line.starts_with("<") && line.ends_with("\r\n")) << line;
  }
}

TEST(ThreadIDTest, StablePerThreadAndDistinctBetweenThreads) {
  const std::uint32_t mine = GetCurrentThreadID();
  EXPECT_EQ(GetCurrentThreadID(), mine);
  EXPECT_EQ(threads::GetCurrentThreadID(), mine);
  // Starts equal to mine, so the check fails if the thread never stores its own ID.
  std::uint32_t other = mine;
  std::thread([&other] { other = GetCurrentThreadID(); }).join();
  EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace teskcore::debug
