// The zip streams: deflated output is zlib's one-shot stream, inflating
// hands out what the byte-at-a-time reference hands out (AtEnd answers
// included) on whole, cut, damaged and padded streams, and failures latch.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "teskcore/filesupport/StringByteStream.h"
#include "teskcore/filesupport/ZipByteStream.h"
#include "tests/support/reference_zip_streams.h"

namespace teskcore::filesupport {
namespace {

using vistrel::support::ReferenceIZipStream;
using vistrel::support::ReferenceOZipStream;

// Bytes without structure, which deflate can hardly shrink: the counterpart of Compressible. The
// same n and seed give the same bytes on every run.
std::string RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Text-like bytes with repeats, so deflate finds matches.
std::string Compressible(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"track ", "camera ", "solve ", "frame ", "\x00\x00\x00\x01", "point "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 6];
  // The loop overshoots by up to a word, so the tail is cut to make exactly n bytes.
  s.resize(n);
  return s;
}

// The expected stream for the levels 1 to 9, made by zlib in a single call.
std::string OneShot(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), level),
            Z_OK);
  // compress2 replaced the bound in `size` with the length it really wrote; without this cut the
  // string would keep zero bytes after the stream.
  out.resize(size);
  return out;
}

// Writes `data` as blocks of random length (0 to 9 bytes, with single
// PutByte calls among them, as typed values arrive) or as one block.
std::string Deflate(const std::string& data, int level, std::uint32_t chunk_seed) {
  std::string out;
  OStringByteStream target(out);
  {
    OZipByteStream zip(target, level);
    // Seed 0 is the switch for one single block; any other seed drives the random lengths.
    if (chunk_seed == 0) {
      EXPECT_EQ(zip.WriteBlock(data.data(), data.size()), Z_OK);
    } else {
      std::mt19937 rng(chunk_seed);
      for (std::size_t i = 0; i < data.size();) {
        // The draw may be 0, which writes an empty block, expects Z_OK and leaves i where it is.
        // The minimum keeps the last piece inside the data: with 3 bytes left and a draw of 7, n
        // is 3.
        const std::size_t n = std::min<std::size_t>(rng() % 10, data.size() - i);
        if (n == 1) {
          EXPECT_EQ(zip.PutByte(static_cast<std::uint8_t>(data[i])), Z_OK);
        } else {
          EXPECT_EQ(zip.WriteBlock(data.data() + i, n), Z_OK);
        }
        i += n;
      }
    }
  }
  // Finish is not called here: the destructor at the end of the scope above completes the stream,
  // so `out` is whole only from this point.
  return out;
}

std::string ReferenceDeflate(const std::string& data, int level) {
  std::string out;
  OStringByteStream target(out);
  {
    ReferenceOZipStream zip(target, level);
    zip.WriteBlock(data.data(), data.size());
  }
  return out;
}

std::string Inflate(const std::string& payload, std::size_t size) {
  IStringByteStream source(payload);
  IZipByteStream zip(source);
  std::string out(size, '\0');
  EXPECT_EQ(zip.ReadBlock(out.data(), size), size);
  // AtEnd has to come first: reading exactly `size` bytes can leave the trailer unread, and it is
  // this question that makes the stream consume it and reach its end.
  EXPECT_TRUE(zip.AtEnd());
  EXPECT_TRUE(zip.ReachedStreamEnd());
  return out;
}

// A source that does not tell its size, which keeps the stream byte at a time.
class UnsizedSource final : public IByteStream {
 public:
  explicit UnsizedSource(const std::string& data) : inner_(data) {}
  std::uint8_t GetByte() override {
    const std::uint8_t b = inner_.GetByte();
    // The inner stream latches its own failure, so it is passed on for this stream's Failed() to
    // report it.
    if (inner_.Failed()) LatchFailure();
    return b;
  }
  bool AtEnd() override { return inner_.AtEnd(); }

 private:
  IStringByteStream inner_;
};

// One run of reads, AtEnd questions and their answers, as text.
std::string Transcript(IByteStream& stream, std::uint32_t seed, std::size_t total) {
  // The draws depend on the seed and `total` alone, not on what the stream answers, so two streams
  // given the same pair are asked the same questions and their logs can be compared as strings.
  std::mt19937 rng(seed);
  std::string log;
  std::vector<char> buffer;
  for (int step = 0; step < 60; ++step) {
    switch (rng() % 4) {
      case 0:
        log += 'g';
        log += std::to_string(stream.GetByte());
        break;
      case 1:
        log += stream.AtEnd() ? "E" : "e";
        break;
      default: {
        // Half of the block reads are tiny, 0 to 8 bytes, and half go up to about a quarter of the
        // data: a total of 300 gives 0 to 76. The + 2 keeps the divisor above zero when the total
        // is 0.
        const std::size_t n = rng() % 2 == 0 ? rng() % 9 : rng() % (total / 4 + 2);
        buffer.assign(n, 0);
        const std::size_t read = stream.ReadBlock(buffer.data(), n);
        log += 'r';
        log += std::to_string(read);
        log += ':';
        // Only the bytes reported as read are logged, so what a stream leaves in the rest of the
        // buffer is not compared.
        log.append(buffer.data(), read);
        break;
      }
    }
    // The failure state is logged after each step, so two streams must latch at the same step, not
    // merely both fail in the end.
    log += stream.Failed() ? "F|" : "|";
  }
  return log;
}

class DeflateEqualsOneShot : public ::testing::TestWithParam<int> {};

TEST_P(DeflateEqualsOneShot, ForEverySizeAndWayOfWriting) {
  const int level = GetParam();
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n = 301; n < 4096; n += 37) sizes.push_back(n);
  // These sizes sit on both sides of 4096 and 65536, plus one far larger.
  sizes.insert(sizes.end(), {4095, 4096, 4097, 65535, 65536, 65537, 1000000});
  for (const std::size_t n : sizes) {
    for (const bool random : {true, false}) {
      const std::string data = random ? RandomBytes(n, static_cast<std::uint32_t>(n + 1)) : Compressible(n, 7);
      const std::string expected = OneShot(data, level);
      ASSERT_EQ(Deflate(data, level, 0), expected) << "size " << n << " random " << random;
      // The million-byte size is written in small pieces at level 1 only; the other levels write
      // it as one block.
      if (n <= 65537 || level == 1) {
        // n + 2 cannot be 0, which would select the single block again.
        ASSERT_EQ(Deflate(data, level, static_cast<std::uint32_t>(n + 2)), expected) << "size " << n;
      }
      ASSERT_EQ(Inflate(expected, n), data) << "size " << n;
    }
  }
}

// Range leaves out its upper bound, so the levels run from 1 to 9; level 0 has its own test below.
INSTANTIATE_TEST_SUITE_P(Levels, DeflateEqualsOneShot, ::testing::Range(1, 10));

TEST(ZipLevels, OutOfRangeLevelsAreClampedAndLevelZeroIsTheReference) {
  // At 140000 bytes this exceeds the 65535 that one stored deflate block can hold, so level 0
  // needs several blocks.
  const std::string data = Compressible(70000, 3) + RandomBytes(70000, 4);
  // Level 0 is held against the reference stream instead of compress2, as the split into stored
  // blocks can depend on the buffers zlib is given.
  const std::string level0 = ReferenceDeflate(data, 0);
  EXPECT_EQ(Deflate(data, 0, 0), level0);
  EXPECT_EQ(Deflate(data, 0, 11), level0);
  EXPECT_EQ(Deflate(data, -3, 0), level0);
  // Clamping brings 12 down to 9, as it brought -3 up to 0 above.
  EXPECT_EQ(Deflate(data, 12, 0), OneShot(data, 9));
  EXPECT_EQ(Inflate(level0, data.size()), data);
}

TEST(ZipWriter, FinishThenDestroyWritesTheTrailerOnce) {
  const std::string data = Compressible(5000, 1);
  std::string out;
  OStringByteStream target(out);
  {
    OZipByteStream zip(target, 1);
    zip.WriteBlock(data.data(), data.size());
    EXPECT_EQ(zip.Finish(), Z_STREAM_END);
    // Right after Finish the count already covers the whole output, trailer included.
    EXPECT_EQ(zip.GetCompressedSize(), out.size());
  }
  // Compared after the destructor has run, so a second trailer would show up as extra bytes.
  EXPECT_EQ(out, OneShot(data, 1));
}

TEST(ZipWriter, NothingWrittenGivesTheStreamOfEmptyData) {
  std::string out;
  OStringByteStream target(out);
  { OZipByteStream zip(target, 1); }
  // Even with no write at all, the destructor must emit a complete stream that decodes to nothing.
  EXPECT_EQ(out, OneShot("", 1));
}

TEST(ZipReader, AtEndConsumesTheTrailerOrLooksOneByteAhead) {
  const std::string data = "abc";
  const std::string payload = OneShot(data, 1);
  for (const bool sized : {true, false}) {
    IStringByteStream sized_source(payload);
    UnsizedSource unsized_source(payload);
    // The cast gives both branches a common type; the two sources are otherwise unrelated classes
    // to the conditional operator.
    IByteStream& source = sized ? static_cast<IByteStream&>(sized_source) : unsized_source;
    IZipByteStream zip(source);
    EXPECT_EQ(zip.GetByte(), 'a');
    EXPECT_FALSE(zip.AtEnd());  // inflates 'b' ahead
    // Asking again must neither inflate another byte nor lose the one held back: the next GetByte
    // still returns 'b'.
    EXPECT_FALSE(zip.AtEnd());
    EXPECT_EQ(zip.GetByte(), 'b');
    EXPECT_EQ(zip.GetByte(), 'c');
    EXPECT_FALSE(zip.Failed());
    EXPECT_TRUE(zip.AtEnd());
    EXPECT_TRUE(zip.ReachedStreamEnd());
    // Reading past the end answers 255 and latches the failure, although the stream itself was
    // whole.
    EXPECT_EQ(zip.GetByte(), 0xFF);
    EXPECT_TRUE(zip.Failed());
  }
}

TEST(ZipReader, AByte255OfTheDataDoesNotFail) {
  const std::string data(3, '\xFF');
  const std::string payload = OneShot(data, 1);
  IStringByteStream source(payload);
  IZipByteStream zip(source);
  // Here 255 is real data and equals the value returned on failure, so only Failed() can tell the
  // two apart.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(zip.GetByte(), 0xFF);
  EXPECT_FALSE(zip.Failed());
  EXPECT_TRUE(zip.AtEnd());
}

// Whatever the damage, the stream never accepts other bytes as a whole
// stream, and reading on ends in a latched 255.
TEST(ZipReader, FlipsCutsAndBadChecksAreNeverAccepted) {
  const std::string data = Compressible(3000, 5) + RandomBytes(500, 6);
  const std::string good = OneShot(data, 1);
  std::vector<std::string> damaged;
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    // Inverts one byte at a time over the header, the compressed body and the trailer.
    flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
    damaged.push_back(flipped);
  }
  // Cuts run from the empty payload to one byte short, so the undamaged stream is not in the list.
  for (std::size_t cut = 0; cut < good.size(); ++cut) damaged.push_back(good.substr(0, cut));
  std::string bad_check = good;
  // The last byte belongs to the Adler-32 checksum, so the data decodes in full and only the check
  // can reject it.
  bad_check.back() = static_cast<char>(bad_check.back() + 1);
  damaged.push_back(bad_check);
  for (const std::string& payload : damaged) {
    IStringByteStream source(payload);
    IZipByteStream zip(source);
    // A damaged stream may decode into more bytes than the data; read until
    // it fails.
    std::string out;
    std::vector<char> chunk(4096);
    // The size limit, 14000 bytes here, ends the loop even if a stream were never to fail; the
    // expectation after it would then report that.
    while (!zip.Failed() && out.size() < 4 * data.size()) {
      out.append(chunk.data(), zip.ReadBlock(chunk.data(), chunk.size()));
    }
    EXPECT_TRUE(zip.Failed());
    EXPECT_EQ(zip.GetByte(), 0xFF);
    // Reaching the end is acceptable only if the bytes handed out are exactly the data.
    EXPECT_FALSE(zip.ReachedStreamEnd() && out != data);
  }
}

TEST(ZipReader, BlocksAnswerAsTheByteAtATimeReference) {
  std::vector<std::pair<std::string, std::size_t>> payloads;  // payload, data size
  for (const std::size_t n : {0, 1, 7, 300, 5000, 140000}) {
    const std::string data = n % 2 == 0 ? Compressible(n, 9) : RandomBytes(n, 9);
    const std::string good = OneShot(data, 1);
    payloads.emplace_back(good, n);
    payloads.emplace_back(good + "junk after the stream", n);
    // The last two cuts drop the whole four-byte checksum and its final byte. The subtraction
    // cannot wrap, since even empty data gives a header and a checksum, more than 4 bytes.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 4, good.size() - 1}) {
      payloads.emplace_back(good.substr(0, std::min(cut, good.size())), n);
    }
    std::string flipped = good;
    flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x5A);
    payloads.emplace_back(flipped, n);
    std::string bad_check = good;
    bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
    payloads.emplace_back(bad_check, n);
  }
  for (std::size_t p = 0; p < payloads.size(); ++p) {
    const auto& [payload, n] = payloads[p];
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
      // Each reader gets a fresh source over the same payload, because reading uses a source up.
      IStringByteStream reference_source(payload);
      ReferenceIZipStream reference(reference_source);
      const std::string expected = Transcript(reference, seed, n);
      IStringByteStream sized_source(payload);
      IZipByteStream blocks(sized_source);
      ASSERT_EQ(Transcript(blocks, seed, n), expected) << "payload " << p << " seed " << seed;
      UnsizedSource unsized_source(payload);
      IZipByteStream bytes(unsized_source);
      // The unsized source sends the same questions down the byte-at-a-time path, so both paths
      // are held to one expected log.
      ASSERT_EQ(Transcript(bytes, seed, n), expected) << "payload " << p << " seed " << seed;
    }
  }
}

TEST(ZipAllocation, AFailingAllocationIsACodeAndNothingReachesTheTarget) {
  for (const int nth : {1, 2, 3, 4}) {
    std::string out;
    OStringByteStream target(out);
    // Armed before the stream is constructed and cleared only after it is destroyed, so set-up,
    // writes and the destructor all run under it.
    testing::FailZipAllocation(nth);
    {
      OZipByteStream zip(target, 1);
      EXPECT_EQ(zip.PutByte(1), Z_MEM_ERROR) << nth;
      // The error sticks: later writes and Finish repeat the code of the first.
      EXPECT_EQ(zip.WriteBlock("abc", 3), Z_MEM_ERROR) << nth;
      EXPECT_EQ(zip.Finish(), Z_MEM_ERROR) << nth;
    }
    testing::FailZipAllocation(0);
    // The destructor has run by now and must not have written so much as a header for the failed
    // stream.
    EXPECT_TRUE(out.empty()) << nth;
  }
  // zlib makes its state at set-up and its window once output is produced:
  // either failure ends the stream before its end is reached.
  const std::string payload = OneShot("abc", 1);
  for (const int nth : {1, 2}) {
    IStringByteStream source(payload);
    testing::FailZipAllocation(nth);
    IZipByteStream zip(source);
    char buffer[4];
    zip.ReadBlock(buffer, 4);
    testing::FailZipAllocation(0);
    EXPECT_TRUE(zip.Failed()) << nth;
    // A failed stream does not count as ended, so a loop that waits for AtEnd alone would not
    // stop; it has to look at Failed() too.
    EXPECT_FALSE(zip.AtEnd()) << nth;
    EXPECT_FALSE(zip.ReachedStreamEnd()) << nth;
  }
}

}  // namespace
}  // namespace teskcore::filesupport
