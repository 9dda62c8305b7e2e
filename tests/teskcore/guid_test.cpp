/*
 * Checks the text and byte forms of Guid against one hand-written sample and against freshly
 * created values. Non-null text is parsed through ParseExact, whose heap block has no spare byte,
 * so a wrong result shows as a failed comparison and an over-read as a sanitizer error. Malformed
 * text is expected to give the nil Guid rather than an exception, which is why those cases ask
 * only for IsNil.
 */
#include "teskcore/utility/Guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace teskcore::utility {
namespace {

const Guid kSample{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr const char* kSampleText = "01234567-89AB-CDEF-0123-456789ABCDEF";

// Parses from a heap block of exactly `text.size()` bytes, so reading one
// byte too many is an AddressSanitizer error.
Guid ParseExact(const std::string& text, std::size_t length) {
  const auto block = std::make_unique<char[]>(text.size());
  std::memcpy(block.get(), text.data(), text.size());
  // The claimed length is independent of the block size, so a case can promise more than it holds:
  // with 14 bytes and a claim of 36, parsing has to stop at the NUL at index 13.
  return Guid::StringToGUID(block.get(), length);
}

TEST(GuidTest, TextIsUpperCaseEightFourFourFourTwelve) {
  EXPECT_EQ(kSample.AsUTF8String(), kSampleText);
  EXPECT_EQ(Guid{}.AsUTF8String(), "00000000-0000-0000-0000-000000000000");
  std::ostringstream streamed;
  streamed << kSample;
  EXPECT_EQ(streamed.str(), kSampleText);
}

TEST(GuidTest, TextRoundTripsInEitherCase) {
  for (int i = 0; i < 200; ++i) {
    const Guid guid = Guid::CreateUnique();
    const std::string upper = guid.AsUTF8String();
    std::string lower = upper;
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    ASSERT_EQ(upper.size(), 36u);
    EXPECT_EQ(ParseExact(upper, 36), guid) << upper;
    EXPECT_EQ(ParseExact(lower, 36), guid) << lower;
  }
}

TEST(GuidTest, OnlyTheFirstThirtySixCharactersCount) {
  EXPECT_EQ(ParseExact(std::string(kSampleText) + "-trailing", 45), kSample);
  EXPECT_EQ(ParseExact(std::string(kSampleText) + "0", 37), kSample);
}

struct BadText {
  const char* name;
  std::string text;
  std::size_t length;
};

class GuidBadTextTest : public ::testing::TestWithParam<BadText> {};

TEST_P(GuidBadTextTest, GivesNilWithoutReadingPastTheText) {
  const BadText& bad = GetParam();
  EXPECT_TRUE(ParseExact(bad.text, bad.length).IsNil()) << bad.text;
}

std::string WithCharAt(std::size_t index, char c) {
  std::string text = kSampleText;
  text[index] = c;
  return text;
}

// HyphenMoved overwrites the hyphen at 13 with 'A' and the 'B' at 12 with a hyphen, giving
// 01234567-89A-ACDEF and so on. The text is still 36 characters long, so only the hyphen's
// position can give it away.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidBadTextTest,
    ::testing::Values(BadText{"ThirtyFiveBytes", std::string(kSampleText, 35), 35},
                      BadText{"ThirtyFiveCharactersAndNulAskedForThirtySix", std::string(kSampleText, 35) + '\0', 36},
                      BadText{"Empty", "", 0},
                      BadText{"NulInsideClaimedLength", std::string("01234567-89AB\0", 14), 36},
                      BadText{"LengthShorterThanText", kSampleText, 20},
                      BadText{"NonHexDigit", WithCharAt(3, 'G'), 36},
                      BadText{"NonHexInLastGroup", WithCharAt(35, 'z'), 36},
                      BadText{"SpaceForDigit", WithCharAt(0, ' '), 36},
                      BadText{"HyphenMissing", WithCharAt(8, '0'), 36},
                      BadText{"HyphenMoved", WithCharAt(13, 'A').replace(12, 1, "-"), 36},
                      BadText{"Braced", std::string("{") + kSampleText + "}", 38}),
    [](const ::testing::TestParamInfo<BadText>& param_info) { return std::string(param_info.param.name); });

TEST(GuidTest, NullTextGivesNil) { EXPECT_TRUE(Guid::StringToGUID(nullptr, 36).IsNil()); }

TEST(GuidTest, BytesHoldDataOneToThreeLittleEndian) {
  const auto bytes = kSample.GuidToBytes();
  // The first field, 0x01234567, is laid out low byte first as 67 45 23 01, and 0x89AB as AB 89;
  // the last eight bytes keep their written order.
  const std::array<std::uint8_t, 16> expected{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                              0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(Guid::GuidFromBytes(bytes), kSample);
}

TEST(GuidTest, CreateUniqueIsNeverNilAndDoesNotRepeat) {
  std::set<Guid> seen;
  for (int i = 0; i < 5000; ++i) {
    const Guid guid = Guid::CreateUnique();
    ASSERT_FALSE(guid.IsNil());
    // insert gives false in second when the value is already in the set, so the first repeat ends
    // the test.
    ASSERT_TRUE(seen.insert(guid).second);
  }
}

}  // namespace
}  // namespace teskcore::utility
