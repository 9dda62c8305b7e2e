// Profile lines in the core library's trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/effect/ProfileTrace.h"
#include "teskcore/debug/Trace.h"
#include "tests/effect/host_fixture.h"
#include "tests/support/gcc_false_positives.h"

namespace vistrel::testing {
namespace {

struct FakeTrace {
  int32_t change_count = 1;
  bool enabled = true;
  int enabled_questions = 0;
  std::string asked_category;
  int32_t asked_level = 0;
  std::vector<std::string> lines;
};
// The backend's lambdas capture nothing, so their state must be reachable by name.
FakeTrace fake;

// Filled by position: change count, the question whether a category is on, the line's destination,
// and the thread id. The fixed id makes the expected line a constant.
const qel::effect::testing::ProfileTraceBackend kFakeBackend{
    [] { return fake.change_count; },
    [](std::string_view category, int32_t level, bool) {
      ++fake.enabled_questions;
      fake.asked_category = std::string(category);
      fake.asked_level = level;
      return fake.enabled;
    },
    [](std::string_view line) { fake.lines.emplace_back(line); },
    []() -> uint32_t { return 4242; },
};

class ProfileTraceTest : public EffectHostTest {
 protected:
  ProfileTraceTest() {
    fake = FakeTrace{};
    // Installing must also forget any answer kept so far. Every test starts at change count 1, so
    // an answer kept from the test before would be taken as current.
    qel::effect::testing::SetProfileTraceBackend(&kFakeBackend);
  }
  ~ProfileTraceTest() override { qel::effect::testing::SetProfileTraceBackend(nullptr); }
};

TEST_F(ProfileTraceTest, SendsOneLineWithThreadCategoryLevelTextAndLayer) {
  qel::effect::WriteProfileData(&in, &out, "Analysis Canceled");
  ASSERT_EQ(fake.lines.size(), 1u);
  EXPECT_EQ(fake.lines[0], "<4242> <Vistrel Profile Data> <5> Analysis Canceled (Shot 1)\r\n");
  EXPECT_EQ(fake.asked_category, "Vistrel Profile Data");
  EXPECT_EQ(fake.asked_level, 5);
}

TEST_F(ProfileTraceTest, AsksWhetherEnabledOncePerChangeOfTheSettings) {
  fake.enabled = false;
  qel::effect::WriteProfileData(&in, &out, "Analysis Started");
  qel::effect::WriteProfileData(&in, &out, "Analysis Started");
  // The change count stayed at 1, so the second write used the first one's answer without asking
  // again.
  EXPECT_EQ(fake.enabled_questions, 1);
  EXPECT_TRUE(fake.lines.empty());

  fake.enabled = true;  // not seen until the settings change
  qel::effect::WriteProfileData(&in, &out, "Analysis Started");
  EXPECT_TRUE(fake.lines.empty());

  // The new count makes the next write ask again, which gives two questions in all. The write
  // after it reuses the answer, and both lines go out.
  fake.change_count = 2;
  qel::effect::WriteProfileData(&in, &out, "Analysis Started");
  qel::effect::WriteProfileData(&in, &out, "Analysis Started");
  EXPECT_EQ(fake.enabled_questions, 2);
  EXPECT_EQ(fake.lines.size(), 2u);
}

TEST_F(ProfileTraceTest, ARefusedSuiteWhileReadingTheNamesGivesThirteen) {
  // This 13 is the suite's version; the 13 caught below is the code that a refused suite throws.
  host.Refuse("QXGP Layer Suite", 13);
  try {
    qel::effect::WriteProfileData(&in, &out, "Analysis Canceled");
    FAIL() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, 13);
  }
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(out.out_flags, 0x100);
  // The line ends with the layer's name, so nothing may be sent once that name could not be read.
  EXPECT_TRUE(fake.lines.empty());
}

TEST_F(ProfileTraceTest, ReachesTheCoreTraceWhileItsCategoryIsOn) {
  qel::effect::testing::SetProfileTraceBackend(nullptr);
  std::vector<std::string> lines;
  const auto previous = teskcore::debug::SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  // Of the three writes only the middle one has its level set. That it gets through, and the last
  // does not, shows that setting and clearing a level both renew the kept answer.
  qel::effect::WriteProfileData(&in, &out, "Solve Time");
  teskcore::debug::SetTraceLevel("Vistrel Profile Data", 5);
  qel::effect::WriteProfileData(&in, &out, "Solve Time");
  teskcore::debug::ClearTraceLevel("Vistrel Profile Data");
  qel::effect::WriteProfileData(&in, &out, "Solve Time");
  // Restored before the ASSERT, which can leave the test early: the sink refers to the local
  // `lines`.
  teskcore::debug::SetTraceSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  VISTREL_GCC_RESTRICT_FALSE_POSITIVE_BEGIN
  EXPECT_EQ(lines[0], "<" + std::to_string(teskcore::debug::GetCurrentThreadID()) +
                          "> <Vistrel Profile Data> <5> Solve Time (Shot 1)\r\n");
  VISTREL_GCC_RESTRICT_FALSE_POSITIVE_END
}

}  // namespace
}  // namespace vistrel::testing
