/*
 * Checks that reported assertions are recorded in call order and that the report returns false,
 * and that no debugger is seen on the test process. The records outlive the calls that made them,
 * so the first test clears them before it starts and again at its end.
 */
#include "teskcore/debug/Assert.h"

#include <gtest/gtest.h>

namespace teskcore::debug {
namespace {

TEST(AssertTest, RecordsTheAssertionAndNeverAsksForABreak) {
  ClearRecordedAssertions();
  bool silenced = false;
  EXPECT_FALSE(BreakAfterAssertDialog("goodB", "state or analysis NULL, try re-analyzing first\r\n", "AnalysisUtils",
                                      46, "qel::analysis::PickFileAndSaveTracks", &silenced));
  EXPECT_FALSE(silenced);
  // Null texts and no silenced flag must still make a record, with the null condition kept as an
  // empty string.
  EXPECT_FALSE(BreakAfterAssertDialog(nullptr, nullptr, nullptr, 0, nullptr));
  const auto recorded = GetRecordedAssertions();
  // Stops the test here on a wrong count, since the lines below index both records.
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].condition, "goodB");
  EXPECT_EQ(recorded[0].message, "state or analysis NULL, try re-analyzing first\r\n");
  EXPECT_EQ(recorded[0].file, "AnalysisUtils");
  EXPECT_EQ(recorded[0].line, 46);
  EXPECT_EQ(recorded[0].function, "qel::analysis::PickFileAndSaveTracks");
  EXPECT_EQ(recorded[1].condition, "");
  ClearRecordedAssertions();
  EXPECT_TRUE(GetRecordedAssertions().empty());
}

TEST(AssertTest, NoDebuggerUnderTheTestRunner) {
  // Reads the tracer of this process; under gdb this would be true.
  EXPECT_FALSE(IsDebuggerAttached());
}

}  // namespace
}  // namespace teskcore::debug
