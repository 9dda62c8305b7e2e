/*
 * Runs the text conversions on well-formed and malformed input and compares the results with
 * literal expectations. One table of named cases drives the UTF-8 to UTF-16 direction through a
 * single parameterised body, while the way back and the widening of ASCII have tests of their own.
 * Malformed input is expected to give U+FFFD in the output, not an error.
 */
#include "teskcore/utility/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace teskcore::utility {
namespace {

struct Utf8Case {
  // Becomes the suffix of the gtest test name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  std::string utf8;
  UTF16String utf16;
};

class UTF8to16Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(UTF8to16Test, Converts) { EXPECT_EQ(UTF8to16(GetParam().utf8), GetParam().utf16); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UTF8to16Test,
    ::testing::Values(
        Utf8Case{"Empty", "", u""}, Utf8Case{"Ascii", "Analyze", u"Analyze"},
        Utf8Case{"TwoByte", "Gr\xC3\xB6\xC3\x9F" "e", u"Gr\u00F6\u00DFe"},
        Utf8Case{"ThreeByte", "doesn\xE2\x80\x99t", u"doesn\u2019t"},
        Utf8Case{"FourByteToPair", "\xF0\x9F\x8E\xA5", u"\U0001F3A5"},
        Utf8Case{"EmbeddedNul", std::string("a\0b", 3), UTF16String(u"a\0b", 3)},
        Utf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
        Utf8Case{"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"TruncatedAtEnd", "ok\xE2\x82", u"ok\uFFFD"},
        Utf8Case{"TruncatedBeforeAscii", "\xE2\x82z", u"\uFFFDz"},
        Utf8Case{"InvalidLeadByte", "\xFF\xFE", u"\uFFFD\uFFFD"}),
    [](const ::testing::TestParamInfo<Utf8Case>& param_info) { return std::string(param_info.param.name); });

TEST(UTF16to8Test, ConvertsPairsAndReplacesLoneSurrogates) {
  // The literal is split before "e" because a hex escape takes every hex digit that follows it.
  EXPECT_EQ(UTF16to8(u"Gr\u00F6\u00DFe \u201Cx\u201D"), "Gr\xC3\xB6\xC3\x9F" "e \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(UTF16to8(u"\U0001F3A5"), "\xF0\x9F\x8E\xA5");
  const char16_t lone_high[] = {u'a', 0xD83C, u'b', 0};
  EXPECT_EQ(UTF16to8(lone_high), "a\xEF\xBF\xBD" "b");
  const char16_t lone_low[] = {0xDFA5, 0};
  EXPECT_EQ(UTF16to8(lone_low), "\xEF\xBF\xBD");
  const char16_t high_at_end[] = {u'x', 0xD83C, 0};
  EXPECT_EQ(UTF16to8(high_at_end), "x\xEF\xBF\xBD");
}

TEST(UTF16to8Test, ValidTextRoundTrips) {
  const std::string text = "Vistrel \xE2\x80\x9C" "ZNTR\xE2\x80\x9D \xC3\xA9 \xF0\x9F\x8E\xA5 \r\n";
  EXPECT_EQ(UTF16to8(UTF8to16(text)), text);
}

TEST(AsciiToUTF16Test, WidensAsciiAndReplacesHighBytes) {
  EXPECT_EQ(AsciiToUTF16("1920"), u"1920");
  EXPECT_EQ(AsciiToUTF16("caf\xE9"), u"caf\uFFFD");
  EXPECT_EQ(AsciiToUTF16(""), u"");
}

TEST(UTF16StringTest, ShortTextIsKeptInline) {
  const UTF16String text(7, u'x');
  const auto* object = reinterpret_cast<const char*>(&text);
  const auto* data = reinterpret_cast<const char*>(text.data());
  // A data pointer inside the object's own bytes means the seven characters needed no separate
  // buffer.
  EXPECT_TRUE(data >= object && data < object + sizeof text);
}

}  // namespace
}  // namespace teskcore::utility
