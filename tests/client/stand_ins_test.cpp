// The frame codec and the legacy time conversion.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "teskmediatypes/RatioTime.h"
#include "tesktransport/FrameCodec.h"
#include "tesktransport/LoopbackHost.h"

namespace {

using tesktransport::EncodeFrame;
using tesktransport::FrameError;
using tesktransport::FrameReader;

TEST(FrameCodec, SplitAtEveryByteReassembles) {
  const std::vector<std::string> payloads = {"{\"id\":1}", std::string(300, 'x'), "z"};
  std::string stream;
  for (const std::string& payload : payloads) stream += EncodeFrame(payload);
  // Each payload has a 4-byte header, so the stream is 12 + 304 + 5 = 321 bytes, cut at every
  // place from 0 to 321. This covers cuts inside a header, inside a payload and between frames,
  // and at both ends one of the pieces is empty.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    // A new reader for each cut, since a reader keeps partial frames between calls.
    FrameReader reader(1024);
    std::vector<std::string> frames;
    ASSERT_EQ(reader.Feed(stream.data(), split, frames), FrameError::kNone);
    ASSERT_EQ(reader.Feed(stream.data() + split, stream.size() - split, frames), FrameError::kNone);
    ASSERT_EQ(frames, payloads) << "split at " << split;
  }
}

TEST(FrameCodec, ByteByByte) {
  const std::string stream = EncodeFrame("abc") + EncodeFrame("defg");
  FrameReader reader(16);
  std::vector<std::string> frames;
  for (const char byte : stream) ASSERT_EQ(reader.Feed(&byte, 1, frames), FrameError::kNone);
  EXPECT_EQ(frames, (std::vector<std::string>{"abc", "defg"}));
}

TEST(FrameCodec, HeaderIsLittleEndianLength) {
  // 0x0102 is 258, so the header bytes are 02 01 00 00. The length counts the payload without the
  // header.
  const std::string frame = EncodeFrame(std::string(0x0102, 'a'));
  EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x02);
  EXPECT_EQ(static_cast<unsigned char>(frame[1]), 0x01);
  EXPECT_EQ(frame[2], 0);
  EXPECT_EQ(frame[3], 0);
}

TEST(FrameCodec, RefusesEmptyAndOversizeFramesAndStaysRefused) {
  {
    FrameReader reader(16);
    std::vector<std::string> frames;
    // Four zero bytes are a header that announces length 0. The frame before it is still
    // delivered, "late" is not, and the reader then repeats the error for whatever it is fed.
    const std::string stream = EncodeFrame("ok") + std::string(4, '\0') + EncodeFrame("late");
    EXPECT_EQ(reader.Feed(stream.data(), stream.size(), frames), FrameError::kEmptyFrame);
    EXPECT_EQ(frames, std::vector<std::string>{"ok"});
    EXPECT_EQ(reader.Feed("x", 1, frames), FrameError::kEmptyFrame);
  }
  {
    FrameReader reader(16);
    std::vector<std::string> frames;
    // The limit is inclusive: 16 bytes pass and 17 do not. Feeding just the 4 header bytes shows
    // that an oversize frame is refused before its payload arrives.
    const std::string at_limit = EncodeFrame(std::string(16, 'a'));
    EXPECT_EQ(reader.Feed(at_limit.data(), at_limit.size(), frames), FrameError::kNone);
    const std::string over = EncodeFrame(std::string(17, 'a'));
    EXPECT_EQ(reader.Feed(over.data(), 4, frames), FrameError::kTooLarge);  // refused on the header alone
    EXPECT_EQ(frames.size(), 1u);
  }
  EXPECT_EQ(tesktransport::kMaxReplyFrameBytes, std::size_t{512} << 20);
}

TEST(LoopbackHostTest, OnlyThisMachine) {
  for (const char* host : {"localhost", "127.0.0.1", "127.4.5.6", "::1"}) EXPECT_TRUE(tesktransport::IsLoopbackHost(host));
  for (const char* host : {"10.0.0.1", "0.0.0.0", "analysis.example", "", "127.0.0.1 "}) {
    EXPECT_FALSE(tesktransport::IsLoopbackHost(host)) << host;
  }
}

// The legacy form has a 32-bit numerator and denominator. A fraction that fits is kept exactly;
// one that doesn't is replaced by a close fraction that does.
TEST(LegacyRatioTime, Conversions) {
  using teskmediatypes::LegacyRatioTime;
  using teskmediatypes::RatioTimeToLegacyRatioTime;
  using Rational = boost::rational<std::int64_t>;
  struct Case {
    Rational time;
    LegacyRatioTime expected;
  };
  // Held in 64 bits so that -max_value - 1 and the product with 2^31 in the table can be formed
  // without overflow.
  const std::int64_t max_value = 0x7FFFFFFF;
  const Case cases[] = {
      {Rational(1001, 30000), {1001, 30000}},
      {Rational(0), {0, 1}},
      {Rational(-5), {-5, 1}},
      {Rational(max_value), {0x7FFFFFFF, 1}},
      {Rational(-max_value - 1), {-0x7FFFFFFF - 1, 1}},
      {Rational(1, max_value), {1, 0x7FFFFFFF}},
      // Too fine a scale: the closest convergent that fits.
      {Rational(314159265358979, 100000000000000), {1434877259, 456735617}},
      {Rational(-314159265358979, 100000000000000), {-1434877259, 456735617}},
      {Rational(1, std::int64_t{1} << 40), {0, 1}},
      {Rational((std::int64_t{1} << 31) * max_value - 1, std::int64_t{1} << 31), {0x7FFFFFFF, 1}},
  };
  for (const Case& c : cases) {
    // Two cases show the rounding: 1 / 2^40 lies nearer to 0 than to the smallest positive
    // fraction, 1 / 0x7FFFFFFF, and becomes 0/1. The last time lies 1 / 2^31 below 0x7FFFFFFF and
    // becomes that whole number.
    EXPECT_EQ(RatioTimeToLegacyRatioTime(c.time), c.expected) << c.time;
  }
}

TEST(LegacyRatioTime, OutOfRangeOverflows) {
  using boost::rational;
  using teskmediatypes::RatioTimeToLegacyRatioTime;
  // 2^31 is one more than the largest 32-bit numerator. A time beyond the range raises an error
  // and is not clamped to the nearest limit.
  EXPECT_THROW(RatioTimeToLegacyRatioTime(rational<std::int64_t>(std::int64_t{1} << 31)), std::overflow_error);
  // This is -2147483648.5, half a unit below the smallest 32-bit value, so it is refused and not
  // rounded back into range.
  EXPECT_THROW(RatioTimeToLegacyRatioTime(rational<std::int64_t>(-(std::int64_t{1} << 32) - 1, 2)),
               std::overflow_error);
  EXPECT_THROW(RatioTimeToLegacyRatioTime(rational<std::int64_t>(std::int64_t{1} << 62, 3)), std::overflow_error);
}

}  // namespace
