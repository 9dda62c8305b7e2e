/*
 * Checks how typed values become bytes and come back, and what the streams underneath promise. The
 * operators write little-endian images; the base streams send block calls through PutByte and
 * GetByte, while the string streams copy whole blocks and must give the same results. Output
 * reports an error by its return code. Input latches a failure instead and supplies 0xFF for
 * missing bytes, so a reader gets a value even past the end and has to ask Failed to know whether
 * it is real.
 */
#include "teskcore/filesupport/StreamOperators.h"
#include "teskcore/filesupport/StringByteStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace teskcore::filesupport {
namespace {

using boost::logic::indeterminate;
using boost::logic::tribool;

// Converts to unsigned bytes, so 0xFE compares equal whether or not char is signed.
std::vector<std::uint8_t> Written(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

template <class T>
std::vector<std::uint8_t> BytesOf(const T& value) {
  std::string bytes;
  // The stream appends straight to the string, so the image is complete as soon as the operator
  // returns, with no flush.
  OStringByteStream stream(bytes);
  stream << value;
  return Written(bytes);
}

using Bytes = std::vector<std::uint8_t>;

TEST(StreamOperators, ByteImagesAreLittleEndian) {
  EXPECT_EQ(BytesOf(std::int32_t{-2}), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BytesOf(std::int32_t{0x536F6C76}), (Bytes{0x76, 0x6C, 0x6F, 0x53}));
  EXPECT_EQ(BytesOf(std::uint32_t{0x01020304}), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(BytesOf(std::uint64_t{0x0102030405060708}), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  // As an IEEE double 1.0 is 0x3FF0000000000000, so its top byte 0x3F comes last.
  EXPECT_EQ(BytesOf(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(BytesOf(-2.5), (Bytes{0, 0, 0, 0, 0, 0, 0x04, 0xC0}));
  EXPECT_EQ(BytesOf(true), (Bytes{1}));
  EXPECT_EQ(BytesOf(false), (Bytes{0}));
  EXPECT_EQ(BytesOf(tribool(false)), (Bytes{0}));
  EXPECT_EQ(BytesOf(tribool(true)), (Bytes{1}));
  EXPECT_EQ(BytesOf(tribool(indeterminate)), (Bytes{2}));
  // In Boost the bare name indeterminate is a function. Converted to bool it would be true and
  // write 1 instead of 2.
  EXPECT_EQ(BytesOf(indeterminate), (Bytes{2}));
  // A string is a 32-bit count of UTF-16 units, not of bytes, followed by the units with the low
  // byte first: two units give 2, 0, 0, 0, and U+20AC becomes AC 20.
  EXPECT_EQ(BytesOf(std::u16string(u"A\u20AC")), (Bytes{2, 0, 0, 0, 0x41, 0, 0xAC, 0x20}));
  EXPECT_EQ(BytesOf(std::u16string()), (Bytes{0, 0, 0, 0}));
}

// Pointers would silently become bools.
template <class T>
concept Writable = requires(OByteStream& stream, T value) { stream << value; };
// If this compiled, passing a literal instead of a string object would write a single byte 1 in
// place of the text.
static_assert(!Writable<const char*>);
static_assert(!Writable<const char16_t*>);
static_assert(Writable<std::u16string> && Writable<bool> && Writable<std::int32_t>);

TEST(StreamOperators, MixedValuesRoundTrip) {
  // The emoji takes two UTF-16 units, so a count of characters would not be enough to read the
  // text back.
  const std::u16string text = u"Gr\u00FC\u00DFe \U0001F600, and a longer string past the inline size";
  std::string bytes;
  OStringByteStream out(bytes);
  out << std::int32_t{std::numeric_limits<std::int32_t>::min()} << std::uint32_t{0xFFFFFFFF}
      << std::uint64_t{std::numeric_limits<std::uint64_t>::max()} << 0.1 << -0.0 << true
      << tribool(indeterminate) << tribool(false) << text << std::u16string() << std::int32_t{7};
  EXPECT_EQ(out.GetSize(), bytes.size());

  IStringByteStream in(bytes);
  // Each variable starts with a value other than the one written, so a read that left it untouched
  // would show.
  std::int32_t i32 = 0, last = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  double d1 = 0, d2 = 1;
  bool flag = false;
  tribool t1 = true, t2 = true;
  std::u16string s1, s2 = u"x";
  in >> i32 >> u32 >> u64 >> d1 >> d2 >> flag >> t1 >> t2 >> s1 >> s2 >> last;

  EXPECT_EQ(i32, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(u32, 0xFFFFFFFFu);
  EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(d1, 0.1);
  // Negative zero equals zero, so only the sign bit proves that it survived.
  EXPECT_TRUE(std::signbit(d2));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(indeterminate(t1));
  EXPECT_TRUE(!t2);
  EXPECT_EQ(s1, text);
  EXPECT_TRUE(s2.empty());
  EXPECT_EQ(last, 7);
  EXPECT_FALSE(in.Failed());
  // Ending exactly at the last byte shows that the reads took as many bytes as the writes
  // produced.
  EXPECT_TRUE(in.AtEnd());
}

TEST(StreamOperators, UnknownTriboolByteReadsIndeterminate) {
  // The length is passed because the first byte is zero and would end a plain C string at once.
  const std::string bytes("\x00\x01\x02\x07", 4);
  IStringByteStream in(bytes);
  tribool values[4];
  for (auto& value : values) in >> value;
  EXPECT_TRUE(!values[0]);
  EXPECT_TRUE(bool(values[1]));
  EXPECT_TRUE(indeterminate(values[2]));
  EXPECT_TRUE(indeterminate(values[3]));
}

TEST(IStringByteStream, ReadPastTheEndLatchesAFailure) {
  const std::string bytes("\x01\x02", 2);
  IStringByteStream in(bytes);
  EXPECT_EQ(in.GetRemainingSize(), 2u);
  std::int32_t value = 0;
  in >> value;
  EXPECT_TRUE(in.Failed());
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.GetPosition(), 2u);
  EXPECT_EQ(in.GetRemainingSize(), 0u);
  // The two real bytes fill the low half as 0x0201 and the two missing ones read as 0xFF. A failed
  // read thus still overwrites the variable.
  EXPECT_EQ(static_cast<std::uint32_t>(value), 0xFFFF0201u);
  EXPECT_EQ(in.GetByte(), 0xFF);
  EXPECT_TRUE(in.Failed());
}

TEST(IStringByteStream, ReadBlockReturnsTheCountRead) {
  const std::string bytes("abcde");
  IStringByteStream in(bytes);
  std::uint8_t block[4];
  EXPECT_EQ(in.ReadBlock(block, 3), 3u);
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(in.GetRemainingSize(), 2u);
  // Four bytes are asked for with two left: the result counts only the real ones, and the rest of
  // the block is filled with 0xFF.
  EXPECT_EQ(in.ReadBlock(block, 4), 2u);
  EXPECT_EQ(block[0], 'd');
  EXPECT_EQ(block[1], 'e');
  EXPECT_EQ(block[2], 0xFF);
  EXPECT_EQ(block[3], 0xFF);
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(in.ReadBlock(block, 1), 0u);
}

TEST(IStringByteStream, EmptySourceIsAtItsEnd) {
  const std::string bytes;
  IStringByteStream in(bytes);
  // Being at the end is not yet a failure; only an attempt to read beyond it latches one.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(in.GetByte(), 0xFF);
  EXPECT_TRUE(in.Failed());
}

TEST(IStringByteStream, DamagedStringCountStopsAtTheData) {
  std::string bytes;
  OStringByteStream out(bytes);
  out << std::uint32_t{0xFFFFFFFF};
  bytes += std::string("A\0B\0C", 5);  // two whole units and half of a third

  IStringByteStream in(bytes);
  std::u16string text;
  in >> text;
  // The count announces over four billion units, yet the read ends with the two complete ones, and
  // the lone byte of the third is dropped rather than padded.
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(text, u"AB");
}

// Streams that transform bytes override only the one-byte operations, so
// every block and typed write and read must pass through them.
class XorOut final : public OByteStream {
 public:
  explicit XorOut(std::string& target) : target_(target) {}
  int PutByte(std::uint8_t byte) override {
    target_.push_back(static_cast<char>(byte ^ 0x5A));
    ++calls;
    return 0;
  }
  // Counts the one-byte writes, so a block or typed write that went around PutByte would leave the
  // total short.
  int calls = 0;

 private:
  std::string& target_;
};

class XorIn final : public IByteStream {
 public:
  explicit XorIn(const std::string& source) : inner_(source) {}
  std::uint8_t GetByte() override {
    const std::uint8_t byte = inner_.GetByte();
    // Callers ask this object for Failed, so the inner stream's failure has to be copied into its
    // own latch.
    if (inner_.Failed()) LatchFailure();
    return byte ^ 0x5A;
  }
  bool AtEnd() override { return inner_.AtEnd(); }

 private:
  IStringByteStream inner_;
};

TEST(ByteStreams, BlockAndTypedCallsGoThroughTheOneByteOperations) {
  std::string bytes;
  XorOut out(bytes);
  const std::uint8_t block[3] = {1, 2, 3};
  out.WriteBlock(block, 3);
  out << 2.0 << std::u16string(u"hi") << std::int32_t{-2};
  // Three block bytes, 8 for the double, 4 + 2 * 2 for the string and 4 for the integer make 23
  // calls.
  EXPECT_EQ(out.calls, 3 + 8 + 8 + 4);

  XorIn in(bytes);
  std::uint8_t back[3];
  EXPECT_EQ(in.ReadBlock(back, 3), 3u);
  double d = 0;
  std::u16string s;
  std::int32_t i = 0;
  in >> d >> s >> i;
  EXPECT_EQ(back[2], 3);
  EXPECT_EQ(d, 2.0);
  EXPECT_EQ(s, u"hi");
  EXPECT_EQ(i, -2);
  EXPECT_FALSE(in.Failed());
  EXPECT_TRUE(in.AtEnd());
}

class FailingOut final : public OByteStream {
 public:
  // Only the second call fails. A writer that carried on would make more calls and could overwrite
  // the error with a later 0.
  int PutByte(std::uint8_t) override { return ++calls == 2 ? -3 : 0; }
  int calls = 0;
};

TEST(ByteStreams, WriteBlockStopsAtTheFirstError) {
  FailingOut out;
  const std::uint8_t block[5] = {};
  EXPECT_EQ(out.WriteBlock(block, 5), -3);
  EXPECT_EQ(out.calls, 2);
}


// The string streams copy blocks whole; they must behave exactly as the
// byte-by-byte block operations of the bases do. The reference reads the
// same source through GetByte alone, with the base's ReadBlock.
class ByteByByteIn final : public IByteStream {
 public:
  explicit ByteByByteIn(const std::string& source) : source_(source) {}
  std::uint8_t GetByte() override {
    // The position stays put on a failure, so it never passes the size and the subtraction in
    // GetRemainingSize cannot wrap.
    if (position_ >= source_.size()) {
      LatchFailure();
      return 0xFF;
    }
    return static_cast<std::uint8_t>(source_[position_++]);
  }
  bool AtEnd() override { return position_ >= source_.size(); }
  std::uint64_t GetRemainingSize() override { return source_.size() - position_; }

 private:
  const std::string& source_;
  std::size_t position_ = 0;
};

struct BlockReadCase {
  const char* name;
  std::string source;
  // Each entry: a block of that many bytes, or -1 for one GetByte.
  std::vector<int> reads;
};

class StringBlockReads : public ::testing::TestWithParam<BlockReadCase> {};

TEST_P(StringBlockReads, MatchTheByteByByteRead) {
  const BlockReadCase& c = GetParam();
  // Both streams get the same calls, and their state is compared after each step, so a failure
  // latched early must carry through the later reads in both.
  IStringByteStream bulk(c.source);
  ByteByByteIn reference(c.source);
  for (std::size_t step = 0; step < c.reads.size(); ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const int size = c.reads[step];
    if (size < 0) {
      EXPECT_EQ(bulk.GetByte(), reference.GetByte());
    } else {
      // Both buffers start with a pattern that neither stream writes.
      Bytes got(static_cast<std::size_t>(size) + 1, 0x11);
      Bytes want(got);
      EXPECT_EQ(bulk.ReadBlock(got.data(), static_cast<std::size_t>(size)),
                reference.ReadBlock(want.data(), static_cast<std::size_t>(size)));
      // Comparing whole buffers also checks the filler that a short read leaves behind the real
      // bytes.
      EXPECT_EQ(got, want);
      EXPECT_EQ(got.back(), 0x11) << "wrote past the block";
    }
    EXPECT_EQ(bulk.Failed(), reference.Failed());
    EXPECT_EQ(bulk.AtEnd(), reference.AtEnd());
    EXPECT_EQ(bulk.GetRemainingSize(), reference.GetRemainingSize());
  }
}

// ShortAfterAByte asks for four bytes with two left. EmptySource begins with an empty block, since
// asking for nothing at the end is an edge case of its own. ExactEndThenMore contains a real 0xFF,
// which looks like the filler, so only the count and Failed tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    IStringByteStream, StringBlockReads,
    ::testing::Values(BlockReadCase{"Whole", "abcdef", {6}}, BlockReadCase{"InPieces", "abcdef", {2, 0, 3, 1, 0}},
                      BlockReadCase{"Short", "abc", {5}}, BlockReadCase{"ShortAfterAByte", "abc", {-1, 4}},
                      BlockReadCase{"AfterAFailedBlock", "abc", {4, 2, 0, -1}},
                      BlockReadCase{"AfterAFailedByte", "a", {-1, -1, 3}},
                      BlockReadCase{"EmptySource", "", {0, 1, 0}},
                      BlockReadCase{"ExactEndThenMore", std::string("\0\xFF\x7F", 3), {3, 0, 1}}),
    [](const ::testing::TestParamInfo<BlockReadCase>& param_info) { return std::string(param_info.param.name); });

TEST(OStringByteStream, BlocksAppendAfterWhatIsThere) {
  std::string bytes("x");
  OStringByteStream out(bytes);
  const std::uint8_t block[3] = {0x00, 0xFF, 0x41};
  EXPECT_EQ(out.WriteBlock(block, 3), 0);
  EXPECT_EQ(out.WriteBlock(block, 0), 0);
  // A null pointer has to be accepted when the size is zero.
  EXPECT_EQ(out.WriteBlock(nullptr, 0), 0);
  EXPECT_EQ(out.PutByte(0x42), 0);
  EXPECT_EQ(out.WriteBlock(block + 1, 2), 0);
  out << std::int32_t{-2};
  EXPECT_EQ(Written(bytes), (Bytes{'x', 0x00, 0xFF, 0x41, 0x42, 0xFF, 0x41, 0xFE, 0xFF, 0xFF, 0xFF}));
  // The size covers the whole string, including the "x" that was there first: 1 + 3 + 1 + 2 + 4 =
  // 11.
  EXPECT_EQ(out.GetSize(), bytes.size());
}

TEST(OStringByteStream, ReserveKeepsTheContent) {
  std::string bytes("ab");
  OStringByteStream out(bytes);
  out.Reserve(1 << 20);
  // Reserve counts bytes beyond the present content, hence the 2 added for "ab".
  EXPECT_GE(bytes.capacity(), (1u << 20) + 2);
  std::string big(100'000, 'z');
  EXPECT_EQ(out.WriteBlock(big.data(), big.size()), 0);
  EXPECT_EQ(bytes.size(), big.size() + 2);
  EXPECT_EQ(bytes.substr(0, 3), "abz");
}

}  // namespace
}  // namespace teskcore::filesupport
