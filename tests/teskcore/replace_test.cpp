/*
 * Checks two text helpers with tables of named cases. ReplaceInString puts values in place of the
 * markers @0 to @9, and NumberToString writes a double with a bounded number of decimals and a
 * bounded length. Each table row runs as a test of its own, and the resulting text must match
 * exactly.
 */
#include "teskcore/utility/NumberToString.h"
#include "teskcore/utility/ReplaceInString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace teskcore::utility {
namespace {

struct ReplaceCase {
  // Becomes part of the test's name, so it must be unique in its table and use only characters
  // that GoogleTest accepts there.
  const char* name;
  UTF16String text;
  std::vector<UTF16String> values;
  UTF16String expected;
};

UTF16String Replace(const ReplaceCase& c) {
  // Up to ten values, passed as the callers pass them.
  std::vector<std::u16string_view> views(c.values.begin(), c.values.end());
  // Fills up with empty views, so a marker without a value turns into nothing; an eleventh value
  // would be dropped.
  views.resize(10);
  return ReplaceInString(c.text, {views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7],
                                  views[8], views[9]});
}

class ReplaceInStringTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceInStringTest, Replaces) { EXPECT_EQ(Replace(GetParam()), GetParam().expected); }

// Text is scanned once, from left to right. In "@10" the marker is @1 and the 0 is plain text,
// which gives "b0", and a value that itself contains "@1" is output as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceInStringTest,
    ::testing::Values(
        ReplaceCase{"Dimensions", u"@0x@1", {u"1920", u"1080"}, u"1920x1080"},
        ReplaceCase{"FrameNumber", u"Unable to solve frame @0.", {u"17"}, u"Unable to solve frame 17."},
        ReplaceCase{"MissingValueIsEmpty", u"[@2]", {u"a"}, u"[]"},
        ReplaceCase{"RepeatedPlaceholder", u"@0-@0", {u"x"}, u"x-x"},
        ReplaceCase{"AllTen", u"@9@8@7@6@5@4@3@2@1@0",
                    {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}, u"9876543210"},
        ReplaceCase{"ValuesAreNotScannedAgain", u"@0 @1", {u"@1", u"b"}, u"@1 b"},
        ReplaceCase{"AtWithoutDigitStays", u"a@b @ @", {u"x"}, u"a@b @ @"},
        ReplaceCase{"DoubleAt", u"@@0", {u"x"}, u"@x"},
        ReplaceCase{"OnlyOneDigitCounts", u"@10", {u"a", u"b"}, u"b0"},
        ReplaceCase{"NoPlaceholders", u"plain", {}, u"plain"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& param_info) { return std::string(param_info.param.name); });

TEST(ReplaceInStringTest, FewerValuesThanPlaceholders) {
  EXPECT_EQ(ReplaceInString(u"@0x@1", {u"640"}), u"640x");
  EXPECT_EQ(ReplaceInString(u"@0", {}), u"");
}

struct NumberCase {
  const char* name;
  double value;
  // Trailing zeros are dropped only down to this many decimals: 2.0 stays "2.0" with a minimum of
  // 1, while 3.0 with a minimum of 0 loses its point too.
  int min_decimals;
  int max_decimals;
  // Limits the whole text, and the cut may fall before the point: 123456.75 cut to 4 gives "1234".
  std::size_t max_length;
  UTF16String expected;
};

class NumberToStringTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToStringTest, Formats) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(NumberToString(c.value, c.min_decimals, c.max_decimals, 0, c.max_length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberToStringTest,
    ::testing::Values(NumberCase{"TwoDecimals", 0.4567, 1, 2, 31, u"0.46"},
                      NumberCase{"TrailingZeroDropped", 1.5, 1, 2, 31, u"1.5"},
                      NumberCase{"KeepsMinimumDecimals", 2.0, 1, 2, 31, u"2.0"},
                      NumberCase{"Negative", -12.25, 1, 2, 31, u"-12.25"},
                      NumberCase{"RoundsToZeroWithoutSign", -0.001, 1, 2, 31, u"0.0"},
                      NumberCase{"NoDecimals", 2.5, 0, 0, 31, u"2"},
                      NumberCase{"NoMinimumDropsPoint", 3.0, 0, 2, 31, u"3"},
                      NumberCase{"Large", 123456789.126, 1, 2, 31, u"123456789.13"},
                      NumberCase{"CutToLength", 123456.75, 1, 2, 4, u"1234"},
                      NumberCase{"NotANumber", std::nan(""), 1, 2, 31, u"nan"},
                      NumberCase{"Infinite", -std::numeric_limits<double>::infinity(), 1, 2, 31, u"-inf"}),
    [](const ::testing::TestParamInfo<NumberCase>& param_info) { return std::string(param_info.param.name); });

TEST(NumberToStringTest, HugeValueDoesNotOverflowAndIsCut) {
  // The largest double has 309 digits before the point; with the length argument left out, the
  // text stops at 31 characters.
  EXPECT_EQ(NumberToString(std::numeric_limits<double>::max(), 1, 2).size(), 31u);
}

}  // namespace
}  // namespace teskcore::utility
