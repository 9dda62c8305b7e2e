/*
 * Pins down a running hash whose state is three mixed words and a byte count. Each MixIn call adds
 * one piece to that state, and AsGuid lays the four words out as an identifier. Fixed digests
 * guard the stored values, while the other tests compare inputs that differ by a bit, a byte, an
 * order or a piece boundary. Boundaries count, so a caller must feed the same pieces in the same
 * order to get the same identifier again.
 */
#include "teskcore/utility/MixHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace teskcore::utility {
namespace {

// The tracker identifier's pieces: a 33-byte label, then every selector and
// tracker field at its own width (187 bytes in all).
MixHash TrackerDigest(std::uint64_t max_count) {
  MixHash hash;
  hash.MixInText("Analyzer::GetIdentifierForTracker");
  // The element type sets the width that is hashed: these five fields add 40 bytes, where a plain
  // int would add 4 each and change the digest.
  const std::uint64_t selector_wide[5] = {max_count, 10, 7, 7, 20};
  for (const auto field : selector_wide) hash.MixInValue(field);
  const float selector_narrow[3] = {0.05f, 0.001f, 1000.0f};
  for (const auto field : selector_narrow) hash.MixInValue(field);
  hash.MixInValue(true);
  hash.MixInValue(1.5f);
  hash.MixInValue(0.1f);
  hash.MixInValue(std::uint64_t{30});
  const double tolerances[5] = {0.01, 0.02, 3, 7, 7};
  for (const auto field : tolerances) hash.MixInValue(field);
  hash.MixInValue(std::int32_t{1});
  hash.MixInValue(std::int32_t{0});
  hash.MixInValue(false);
  const double colour[4] = {0.5, 0.25, 0.8, 0.9};
  for (const auto field : colour) hash.MixInValue(field);
  hash.MixInValue(std::int32_t{5});
  return hash;
}

// Mixes each piece with its own call, in order, so the boundaries between pieces become part of
// the digest.
HashValue Digest(const std::vector<std::string>& pieces) {
  HashValue state;
  for (const auto& piece : pieces) MixHash::MixInData(state, piece.data(), piece.size());
  return state;
}

TEST(MixHashTest, StartsAtZeroAndCountsEveryByte) {
  EXPECT_EQ(MixHash{}.GetValue(), HashValue{});
  const MixHash tracker = TrackerDigest(1000);
  EXPECT_EQ(tracker.GetValue().n, 187u);
  const Guid guid = tracker.AsGuid();
  // The byte count fills the last four bytes of the identifier, high byte first: 187 is
  // 0x000000BB.
  EXPECT_EQ(guid.Data4[4], 0x00);
  EXPECT_EQ(guid.Data4[5], 0x00);
  EXPECT_EQ(guid.Data4[6], 0x00);
  EXPECT_EQ(guid.Data4[7], 0xBB);
}

TEST(MixHashTest, GuidTakesTheWordsMostSignificantFirst) {
  const HashValue value{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF01};
  EXPECT_EQ(value.AsGuid().AsUTF8String(), "11223344-5566-7788-99AA-BBCCDDEEFF01");
}

// Stored identifiers depend on these exact digests: a change to the mixing
// function makes every saved analysis look out of date.
TEST(MixHashTest, GoldenDigests) {
  MixHash deleted_points;
  deleted_points.MixInText("DeletedTrackPoints");
  EXPECT_EQ(deleted_points.AsGuid().AsUTF8String(), "30FA854C-6324-9238-B4EB-F60C00000012");
  // Reading the digest does not end the hash. These two 4-byte values continue from the 18 label
  // bytes, so the count at the end of the identifier goes from 0x12 to 0x1A.
  deleted_points.MixInValue(std::int32_t{12});
  deleted_points.MixInValue(std::uint32_t{3});
  EXPECT_EQ(deleted_points.AsGuid().AsUTF8String(), "FCC90994-B928-A661-3581-48190000001A");
  EXPECT_EQ(TrackerDigest(1000).AsGuid().AsUTF8String(), "72534A11-CBE6-0E49-4C56-2C2D000000BB");
}

TEST(MixHashTest, StaticAndMemberFormsAgree) {
  HashValue state;
  // 14 is the label's length without its terminating zero, so MixInText must add neither a
  // terminator nor a length for the states to match.
  MixHash::MixInData(state, "AnalysisUIData", 14);
  MixHash hash;
  hash.MixInText("AnalysisUIData");
  EXPECT_EQ(hash.GetValue(), state);
}

TEST(MixHashTest, NearIdenticalInputsDiffer) {
  const std::vector<std::vector<std::string>> inputs = {
      {"ab", "cd"},
      {"cd", "ab"},                      // swapped pieces
      {"abcd"},                          // same bytes, one piece
      {"ab", "cd", std::string(1, '\0')},  // an extra zero byte as a piece
      {"ab", std::string("cd\0", 3)},    // an extra zero byte in a piece
      {"ab", "cd", ""},                  // an empty piece
      {"", "ab", "cd"},
      {"ab", "ce"},
      {"aa", "cd"},
  };
  std::set<std::string> digests;
  for (const auto& pieces : inputs) {
    // The insert reports false if an earlier row gave the same digest, so each row is checked
    // against all rows before it. Rows of four bytes share the same count, which leaves the mixed
    // words alone to tell them apart.
    EXPECT_TRUE(digests.insert(Digest(pieces).AsGuid().AsUTF8String()).second) << pieces.size();
  }
}

TEST(MixHashTest, EveryFlippedBitChangesAboutHalfTheMixedBits) {
  std::vector<std::uint8_t> base(64);
  // The product wraps at 256, and because 37 is odd the 64 bytes are all different.
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<std::uint8_t>(i * 37 + 11);
  HashValue reference;
  MixHash::MixInData(reference, base.data(), base.size());

  std::set<std::string> digests{reference.AsGuid().AsUTF8String()};
  double total_changed = 0;
  int flips = 0;
  for (std::size_t byte = 0; byte < base.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<std::uint8_t> flipped = base;
      flipped[byte] ^= static_cast<std::uint8_t>(1u << bit);
      HashValue value;
      MixHash::MixInData(value, flipped.data(), flipped.size());
      // The byte count is left out, as a flipped bit does not change the length.
      const int changed = std::popcount(value.h0 ^ reference.h0) + std::popcount(value.h1 ^ reference.h1) +
                          std::popcount(value.h2 ^ reference.h2);
      // For 96 fair bits the standard deviation is about 4.9, so 20 lies more than five deviations
      // below the mean of 48.
      EXPECT_GE(changed, 20) << "byte " << byte << " bit " << bit;
      EXPECT_TRUE(digests.insert(value.AsGuid().AsUTF8String()).second);
      total_changed += changed;
      ++flips;
    }
  }
  // 96 mixed bits: an unbiased function changes 48 on average.
  EXPECT_NEAR(total_changed / flips, 48.0, 3.0);
}

// Short pieces are read in overlapping words; every byte must still count
// exactly once, at its own place.
TEST(MixHashTest, EveryByteOfAShortPieceCounts) {
  for (std::size_t length = 1; length < 16; ++length) {
    std::vector<std::uint8_t> base(length);
    for (std::size_t i = 0; i < length; ++i) base[i] = static_cast<std::uint8_t>(0xA0 + i);
    HashValue reference;
    MixHash::MixInData(reference, base.data(), length);
    for (std::size_t i = 0; i < length; ++i) {
      std::vector<std::uint8_t> changed = base;
      changed[i] ^= 0x01;
      HashValue value;
      MixHash::MixInData(value, changed.data(), length);
      EXPECT_NE(value, reference) << "length " << length << " byte " << i;
    }
    // The bytes run from 0xA0 upwards without repeats, so swapping the two ends always changes the
    // input; a single byte has nothing to swap with.
    if (length >= 2) {
      std::vector<std::uint8_t> swapped = base;
      std::swap(swapped[0], swapped[length - 1]);
      HashValue value;
      MixHash::MixInData(value, swapped.data(), length);
      EXPECT_NE(value, reference) << "length " << length;
    }
  }
}

TEST(MixHashTest, EarlierPiecesStillCountAfterManyMore) {
  HashValue a, b;
  MixHash::MixInData(a, "x", 1);
  MixHash::MixInData(b, "y", 1);
  // The one differing byte is followed by 100 blocks of 4096 equal bytes. A mixing step that lost
  // information could let the two states meet.
  const std::vector<std::uint8_t> zeros(4096, 0);
  for (int i = 0; i < 100; ++i) {
    MixHash::MixInData(a, zeros.data(), zeros.size());
    MixHash::MixInData(b, zeros.data(), zeros.size());
  }
  EXPECT_NE(a.AsGuid(), b.AsGuid());
}

}  // namespace
}  // namespace teskcore::utility
