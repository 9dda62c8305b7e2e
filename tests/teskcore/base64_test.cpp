/*
 * Tests the Base64 encoder and decoder against each other and against fixed texts. Encoding then
 * decoding must give back the same bytes, and a text the decoder accepts must be the one the
 * encoder would write. A refused text must return false and leave the output vector empty,
 * whatever it held before. Random input comes from fixed seeds, so a failure repeats on the next
 * run.
 */
#include "teskcore/serialization/BinaryText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace teskcore::utility {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The same size and seed give the same bytes. Each byte is the top eight bits of one 64-bit draw.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random() >> 56);
  return bytes;
}

TEST(BinaryText, KnownTexts) {
  // The sizes cover two, one and no padding characters. The last case reaches the final two
  // characters of the alphabet: FF FF FE splits into the six-bit values 63, 63, 63, 62, which is
  // "///+".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFF\xFE", "///+"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(EncodeBinaryDataToUTF8String(Bytes(plain)), text);
    // Starts with a stray byte, so the empty text passes only if decoding clears the vector.
    std::vector<std::uint8_t> decoded{0x55};
    EXPECT_TRUE(DecodeBinaryDataFromUTF8String(text, decoded)) << text;
    EXPECT_EQ(decoded, Bytes(plain)) << text;
  }
}

TEST(BinaryText, EverySizeUpToTwentyRoundTrips) {
  for (std::size_t size = 0; size <= 20; ++size) {
    const auto bytes = RandomBytes(size, size);
    const std::string text = EncodeBinaryDataToUTF8String(bytes);
    // Integer division rounds up to whole groups of three bytes: 4 bytes give 6 / 3 = 2 groups and
    // 8 characters, and 0 bytes give none.
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(DecodeBinaryDataFromUTF8String(text, decoded)) << size;
    EXPECT_EQ(decoded, bytes) << size;
  }
}

TEST(BinaryText, EveryByteValueAndAMegabyteRoundTrip) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // 2^20 leaves a remainder of 1 when divided by 3, so that text ends in two pads; two bytes more
  // divide evenly and need no padding.
  for (const auto& bytes : {all, RandomBytes(1 << 20, 7), RandomBytes((1 << 20) + 2, 8)}) {
    std::vector<std::uint8_t> decoded;
    ASSERT_TRUE(DecodeBinaryDataFromUTF8String(EncodeBinaryDataToUTF8String(bytes), decoded));
    EXPECT_EQ(decoded, bytes);
  }
}

TEST(BinaryText, ReusedBufferHoldsOnlyTheNewData) {
  // The buffer first shrinks from 1000 bytes to 6 and then grows to 3000, so neither old contents
  // nor old size may show through.
  std::vector<std::uint8_t> buffer = RandomBytes(1000, 1);
  ASSERT_TRUE(DecodeBinaryDataFromUTF8String("Zm9vYmFy", buffer));
  EXPECT_EQ(buffer, Bytes("foobar"));
  const auto big = RandomBytes(3000, 2);
  ASSERT_TRUE(DecodeBinaryDataFromUTF8String(EncodeBinaryDataToUTF8String(big), buffer));
  EXPECT_EQ(buffer, big);
}

// The text is a string_view so that a case can hold a NUL inside it. The name becomes part of the
// test's name, where GoogleTest takes only letters, digits and underscores.
struct Rejection {
  const char* name;
  std::string_view text;
};

class BinaryTextRejects : public ::testing::TestWithParam<Rejection> {};

TEST_P(BinaryTextRejects, ReturnsFalseAndNoBytes) {
  std::vector<std::uint8_t> decoded{1, 2, 3};
  EXPECT_FALSE(DecodeBinaryDataFromUTF8String(GetParam().text, decoded));
  EXPECT_TRUE(decoded.empty());
}

// The two unused-bit cases have correct length and padding. In "Zm9=" the 9 stands for 61, binary
// 111101, and its low two bits belong to no byte, so they must be zero. In "Zh==" the h stands for
// 33, binary 100001, where the low four bits must be zero; "Zg==" with 32 is the valid form.
INSTANTIATE_TEST_SUITE_P(
    Texts, BinaryTextRejects,
    ::testing::Values(Rejection{"OneChar", "Z"}, Rejection{"ShortPadding", "Zg="},
                      Rejection{"NoPadding", "Zg"}, Rejection{"FiveChars", "Zm9vY"},
                      Rejection{"ThreePads", "Z==="}, Rejection{"OnlyPadding", "===="},
                      Rejection{"ExtraPaddingGroup", "Zm9v===="}, Rejection{"PadInsideGroup", "Zm=v"},
                      Rejection{"PadThenData", "Zg==Zm9v"}, Rejection{"UnusedBitsSetOnePad", "Zm9="},
                      Rejection{"UnusedBitsSetTwoPads", "Zh=="}, Rejection{"Newline", "Zm9v\nZm9v"},
                      Rejection{"TrailingNewline", "Zm9vYmF\n"}, Rejection{"Space", "Zm9 "},
                      Rejection{"UrlAlphabet", "-_-_"}, Rejection{"Star", "Zm9v*A=="},
                      Rejection{"Nul", std::string_view("Zm\0v", 4)}, Rejection{"HighByte", "Zm9\xC3"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A bad character must be caught wherever it falls: in the paired groups, in
// a single group before the last, or in the last one.
TEST(BinaryText, BadCharacterAnywhereInALongTextIsRejected) {
  // 300 bytes fill exactly 100 groups, so the good text is 400 characters with no padding of its
  // own.
  const std::string good = EncodeBinaryDataToUTF8String(RandomBytes(300, 3));
  for (std::size_t position = 0; position < good.size(); ++position) {
    for (const char bad : {'!', '=', '\x80', '\0'}) {
      // In the last place '=' can be real padding, accepted or not depending on the bits of the
      // character before it, so the end of the text is left out for that character.
      if (bad == '=' && position >= good.size() - 2) continue;
      std::string text = good;
      text[position] = bad;
      std::vector<std::uint8_t> decoded;
      EXPECT_FALSE(DecodeBinaryDataFromUTF8String(text, decoded)) << position << " " << int(bad);
    }
  }
}

// Strictness means one text per byte sequence: whatever decodes is exactly
// what the encoder makes of the result (the round trips above give the
// converse).
TEST(BinaryText, AcceptedTextsAreExactlyTheCanonicalOnes) {
  constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  std::mt19937_64 random(11);
  int accepted = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    // Lengths are 4, 8, 12 or 16, so no text is refused for its length alone.
    std::string text(4 * (1 + random() % 4), 'A');
    for (auto& c : text) c = kChars[random() % kChars.size()];
    // Most random texts hold a stray '='; steer half of them to plausible
    // endings so the unused-bit checks get exercised too.
    if (trial % 2 == 0) {
      // Leaves the last two characters alone, the only places where padding is legal.
      for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '=') text[i] = 'Q';
      }
      // A '=' followed by a data character is never valid, so it is replaced to make a full last
      // group.
      if (text[text.size() - 2] == '=' && text.back() != '=') text[text.size() - 2] = 'g';
    }
    std::vector<std::uint8_t> decoded;
    const bool ok = DecodeBinaryDataFromUTF8String(text, decoded);
    accepted += ok;
    if (ok) {
      EXPECT_EQ(EncodeBinaryDataToUTF8String(decoded), text);
    } else {
      EXPECT_TRUE(decoded.empty());
    }
  }
  // Guards against a test that passes because nearly all texts were refused and the re-encoding
  // check hardly ran.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace teskcore::utility
