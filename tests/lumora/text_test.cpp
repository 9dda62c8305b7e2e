// Host 8-bit text: capacities are honoured, code points are never split,
// the NUL is always written; the return message is read to its first NUL
// and never past its 256 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "lumora/host/HostText.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

// Appends whole units, so a unit that is a surrogate pair stays intact.
std::u16string Repeat(const std::u16string& unit, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// The capacity counts bytes including the NUL, so at most capacity - 1 bytes of text fit.
struct TruncationCase {
  const char* label;
  std::u16string text;
  int32_t capacity;
  size_t expected_bytes;  // before the NUL
};

class TruncationTest : public HostTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(TruncationTest, BothSuiteVersionsCutAtCodePointsAndTerminate) {
  const TruncationCase& c = GetParam();
  const auto* v3 = Acquire<LF_QXPrivateEffectSuite3>(LF_QXPRIVATEEFFECTSUITE3_NAME, 3);
  const auto* v5 = Acquire<LF_QXPrivateEffectSuite5>(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  // Both versions run through the same loop, which keeps their behaviour identical. The loop's
  // list also needs both slots to have the same function type.
  for (const auto convert : {v3->utf16_to_host_text, v5->utf16_to_host_text}) {
    // Eight guard bytes follow the stated capacity. The buffer holds no NUL beforehand, so strlen
    // finds one only if the conversion wrote it.
    std::vector<char> buffer(c.capacity + 8, 'x');
    ASSERT_EQ(convert(reinterpret_cast<const uint16_t*>(c.text.c_str()), c.capacity, buffer.data()), LF_Err_NONE);
    EXPECT_EQ(std::strlen(buffer.data()), c.expected_bytes);
    // This is the first byte beyond the capacity, where a terminator written one place too far
    // would land.
    EXPECT_EQ(buffer[c.capacity], 'x') << "wrote past the capacity";
    const std::string full = host::Utf16ToUtf8(c.text);
    // Compares the output with the same number of leading bytes of the full conversion, so the
    // text must be a true prefix and not merely have the right length.
    EXPECT_EQ(full.compare(0, c.expected_bytes, buffer.data()), 0);
  }
  Release(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  Release(LF_QXPRIVATEEFFECTSUITE3_NAME, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruncationTest,
    ::testing::Values(TruncationCase{"AsciiAt256", Repeat(u"a", 300), 256, 255},
                      TruncationCase{"AsciiAt128", Repeat(u"a", 300), 128, 127},
                      TruncationCase{"AsciiAt32", Repeat(u"a", 40), 32, 31},
                      TruncationCase{"ShortFits", u"Track Null 3", 32, 12},
                      // é is two bytes: 15 fit in 31, the 16th would split.
                      TruncationCase{"TwoByteAt32", Repeat(u"\u00e9", 20), 32, 30},
                      // € is three bytes: 42 fit in 127.
                      TruncationCase{"ThreeByteAt128", Repeat(u"\u20ac", 60), 128, 126},
                      // A surrogate pair is four bytes: 63 fit in 255.
                      TruncationCase{"FourByteAt256", Repeat(u"\U0001F600", 80), 256, 252},
                      TruncationCase{"Empty", u"", 32, 0}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The 26 characters are followed by a NUL and then by leftover 'z' bytes, none of which may appear
// in the result.
TEST_F(HostTest, ReturnMessageStopsAtItsNul) {
  const auto* v5 = Acquire<LF_QXPrivateEffectSuite5>(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  char message[256];
  std::memset(message, 'z', sizeof message);
  std::strcpy(message, "Vistrel analysis canceled.");
  // No unit is zero beforehand, so the string built from this buffer ends only where the call
  // wrote its terminator.
  std::vector<uint16_t> out(512, 0xFFFF);
  ASSERT_EQ(v5->host_text_to_utf16(message, out.data(), 512), LF_Err_NONE);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data())), u"Vistrel analysis canceled.");
  Release(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
}

TEST_F(HostTest, ReturnMessageWithoutNulIsReadTo256BytesOnly) {
  const auto* v5 = Acquire<LF_QXPrivateEffectSuite5>(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  // 256 bytes without a NUL, followed by bytes that must never be read.
  std::vector<char> memory(300, 'q');
  // The first 256 bytes are 'm' and the remaining 44 are 'q'. Reading too far would add 'q' to the
  // text, while the buffer itself is long enough for that mistake to fail the test without an
  // overrun.
  std::memset(memory.data(), 'm', 256);
  std::vector<uint16_t> out(512, 0xFFFF);
  ASSERT_EQ(v5->host_text_to_utf16(memory.data(), out.data(), 512), LF_Err_NONE);
  const std::u16string text(reinterpret_cast<const char16_t*>(out.data()));
  EXPECT_EQ(text, std::u16string(256, u'm'));
  Release(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
}

TEST_F(HostTest, ReturnMessageWritesAtMostTheGivenUnitsWithTheNul) {
  const auto* v5 = Acquire<LF_QXPrivateEffectSuite5>(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  std::vector<uint16_t> out(16, 0xFFFF);
  // The limit of 8 units includes the NUL, so seven of the sixteen characters are kept. Unit 8,
  // the first one past the limit, must still hold its fill value.
  ASSERT_EQ(v5->host_text_to_utf16("0123456789abcdef", out.data(), 8), LF_Err_NONE);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data())), u"0123456");
  EXPECT_EQ(out[8], 0xFFFF);
  // A four-byte character is not split across the limit.
  std::fill(out.begin(), out.end(), 0xFFFF);
  // The last character takes four bytes in UTF-8 and two units in UTF-16. With "ab" and the NUL
  // that would need five units; only four are given, so the whole character is dropped and not
  // just its second half.
  ASSERT_EQ(v5->host_text_to_utf16("ab\xF0\x9F\x98\x80", out.data(), 4), LF_Err_NONE);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data())), u"ab");
  Release(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
}

// 300 characters are cut to 255, and the NUL goes to index 255. Index 256 must keep its fill,
// because callers may pass a buffer of exactly 256 bytes.
TEST_F(HostTest, FormattedPrintIsBoundedTo255BytesAndTheNul) {
  std::vector<char> buffer(400, 'x');
  const std::string long_text(300, 'a');
  host_.Utils()->ansi_sprintf(buffer.data(), "%s", long_text.c_str());
  EXPECT_EQ(std::strlen(buffer.data()), 255u);
  EXPECT_EQ(buffer[256], 'x');
}

}  // namespace
}  // namespace lumora::testing
