/*
 * Checks how DeletedTrackPoints keeps a user set and an auto set of (frame, slot) keys, and how it
 * flattens, reads, hashes, compares and interpolates them. A flat record is eight bytes: a signed
 * 32-bit frame, then an unsigned 32-bit slot. User records come first; if there are auto keys, a
 * marker record with frame INT32_MIN and slot 0 follows, then the auto records. The byte tests
 * build input with PutRecord, parse it with Read and write it back with Flat, so reading and
 * writing are held to one layout.
 */
#include "qel/analysis/src/DeletedTrackPoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qel::analysis::effect {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes the buffer from GetFlatSize, so a wrong announced size shows up as missing or surplus
// bytes in the comparisons.
Bytes Flat(const DeletedTrackPoints& value) {
  Bytes bytes(value.GetFlatSize());
  value.Flatten(bytes.data(), bytes.size());
  return bytes;
}

// Copies both integers in the machine's byte order, so these buffers match the golden bytes on a
// little-endian platform. It takes any frame, which lets tests write markers that the Add methods
// refuse.
void PutRecord(Bytes& bytes, std::int32_t frame, std::uint32_t slot) {
  std::uint8_t record[8];
  std::memcpy(record, &frame, 4);
  std::memcpy(record + 4, &slot, 4);
  bytes.insert(bytes.end(), record, record + 8);
}

DeletedTrackPoints Read(const Bytes& bytes) {
  DeletedTrackPoints value;
  DeletedTrackPoints::Unflatten(static_cast<std::uint32_t>(bytes.size()), bytes.data(), value);
  return value;
}

// Reads the last four guid bytes as a big-endian number. The identifier tests expect the count of
// hashed bytes there.
std::uint32_t LengthWord(const teskcore::utility::Guid& guid) {
  return std::uint32_t{guid.Data4[4]} << 24 | std::uint32_t{guid.Data4[5]} << 16 | std::uint32_t{guid.Data4[6]} << 8 |
         guid.Data4[7];
}

TEST(DeletedTrackPoints, GoldenByteForms) {
  DeletedTrackPoints user;
  user.AddUserDeleted({12, 3});
  EXPECT_EQ(Flat(user), (Bytes{0x0C, 0, 0, 0, 0x03, 0, 0, 0}));

  DeletedTrackPoints automatic;
  automatic.AddAutoDeleted({5, 0});
  // With no user keys the marker is still written first, as 00 00 00 80 and a zero slot; without
  // it {5, 0} would read back as a user key.
  EXPECT_EQ(Flat(automatic), (Bytes{0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0}));

  DeletedTrackPoints empty;
  EXPECT_EQ(empty.GetFlatSize(), 0u);
  EXPECT_TRUE(Flat(empty).empty());
  EXPECT_TRUE(Read(Bytes{}).IsEmpty());
}

TEST(DeletedTrackPoints, NegativeFrameSortsFirst) {
  DeletedTrackPoints value;
  value.AddUserDeleted({0, 0});
  value.AddUserDeleted({-1, 7});
  // Frames compare as signed numbers: -1 is stored as FF FF FF FF yet comes before 0, where an
  // unsigned or bytewise order would put it last.
  EXPECT_EQ(Flat(value), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DeletedTrackPoints, UnorderedAndRepeatedRecordsReadSortedAndUnique) {
  Bytes bytes;
  PutRecord(bytes, 9, 2);
  PutRecord(bytes, 3, 1);
  PutRecord(bytes, 9, 2);
  PutRecord(bytes, 3, 0);
  // The marker switches the reader to the auto set. The four records before it reduce to three
  // user keys, the three after it to two auto keys.
  PutRecord(bytes, std::numeric_limits<std::int32_t>::min(), 0);
  PutRecord(bytes, 8, 8);
  PutRecord(bytes, 1, 1);
  PutRecord(bytes, 8, 8);
  const DeletedTrackPoints value = Read(bytes);
  EXPECT_EQ(value.GetUserDeleted(), (DeletedTrackPoints::KeySet{{3, 0}, {3, 1}, {9, 2}}));
  EXPECT_EQ(value.GetAutoDeleted(), (DeletedTrackPoints::KeySet{{1, 1}, {8, 8}}));

  // Writing back gives the normal form: eight records (64 bytes) went in, six (48 bytes) come out,
  // sorted within each set and without repeats.
  Bytes expected;
  PutRecord(expected, 3, 0);
  PutRecord(expected, 3, 1);
  PutRecord(expected, 9, 2);
  PutRecord(expected, std::numeric_limits<std::int32_t>::min(), 0);
  PutRecord(expected, 1, 1);
  PutRecord(expected, 8, 8);
  EXPECT_EQ(Flat(value), expected);
}

TEST(DeletedTrackPoints, TailOfOneToSevenBytesIsIgnoredAndNeverRead) {
  for (std::size_t tail = 1; tail <= 7; ++tail) {
    Bytes bytes;
    PutRecord(bytes, 4, 2);
    // An exact-size heap buffer, so a read past the count trips ASan.
    auto buffer = std::make_unique<std::uint8_t[]>(bytes.size() + tail);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    std::memset(buffer.get() + bytes.size(), 0x11, tail);
    DeletedTrackPoints value;
    // The count includes the tail: with a tail of 3 it is 11, which holds one whole record, and
    // the last three bytes make no key.
    DeletedTrackPoints::Unflatten(static_cast<std::uint32_t>(bytes.size() + tail), buffer.get(), value);
    EXPECT_EQ(value.GetUserDeleted(), (DeletedTrackPoints::KeySet{{4, 2}})) << tail;
    EXPECT_TRUE(value.GetAutoDeleted().empty()) << tail;
  }
}

TEST(DeletedTrackPoints, SecondMarkerIsNotStoredAndSizeMatchesBytesWritten) {
  Bytes bytes;
  PutRecord(bytes, 2, 2);
  PutRecord(bytes, std::numeric_limits<std::int32_t>::min(), 0);
  PutRecord(bytes, 6, 1);
  // A marker met while already in the auto set neither adds a key nor switches back, so {7, 1}
  // joins {6, 1}.
  PutRecord(bytes, std::numeric_limits<std::int32_t>::min(), 0);
  PutRecord(bytes, 7, 1);
  const DeletedTrackPoints value = Read(bytes);
  EXPECT_EQ(value.GetAutoDeleted(), (DeletedTrackPoints::KeySet{{6, 1}, {7, 1}}));
  // One user record, one marker and two auto records make 4 * 8 = 32 bytes, though five records
  // were read.
  EXPECT_EQ(value.GetFlatSize(), 32u);

  // Flatten into a buffer with guard bytes: exactly the announced size is written.
  Bytes out(value.GetFlatSize() + 8, 0xAB);
  value.Flatten(out.data(), value.GetFlatSize());
  for (std::size_t i = value.GetFlatSize(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
  EXPECT_EQ(Read(Bytes(out.begin(), out.begin() + value.GetFlatSize())), value);
}

TEST(DeletedTrackPoints, FlattenNeverWritesPastTheGivenSize) {
  DeletedTrackPoints value;
  value.AddUserDeleted({1, 1});
  value.AddAutoDeleted({2, 2});
  for (std::size_t size : {0u, 5u, 8u, 12u, 16u, 23u}) {
    Bytes out(32, 0xCD);
    value.Flatten(out.data(), size);
    // The full form needs 24 bytes, and each size tried is smaller. Only whole records may be
    // written: size 23 gives 16, so everything from byte 16 on must keep its 0xCD fill, and size 5
    // allows no write at all.
    const std::size_t whole = size / 8 * 8;
    for (std::size_t i = whole; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << size << " at " << i;
  }
}

TEST(DeletedTrackPoints, MarkerIsRefusedAsAKey) {
  DeletedTrackPoints value;
  // A stored key equal to the marker would read back as the separator, so both Add methods return
  // false and leave the value unchanged.
  EXPECT_FALSE(value.AddUserDeleted(DeletedTrackPoints::kMarker));
  EXPECT_FALSE(value.AddAutoDeleted(DeletedTrackPoints::kMarker));
  EXPECT_TRUE(value.IsEmpty());
}

TEST(DeletedTrackPoints, IdentifierIgnoresOrderAndWhichSetHoldsAKey) {
  DeletedTrackPoints a;
  a.AddUserDeleted({7, 1});
  a.AddUserDeleted({3, 4});
  a.AddAutoDeleted({9, 0});
  DeletedTrackPoints b;
  b.AddAutoDeleted({9, 0});
  b.AddUserDeleted({3, 4});
  // Moving {7, 1} to the auto set leaves the walk as it was. User keys come before auto keys and
  // each set is sorted, so both values give {3, 4}, {7, 1}, {9, 0}, and the boundary between the
  // sets is not hashed.
  b.AddAutoDeleted({7, 1});
  EXPECT_EQ(a.GetIdentifier(), b.GetIdentifier());
  // Compare does see which set holds {7, 1}, so equal identifiers do not prove equal values.
  EXPECT_EQ(DeletedTrackPoints::Compare(a, b), 3u);
  EXPECT_EQ(DeletedTrackPoints::Compare(a, a), 0u);
  // The label has 18 characters and each key adds 8 bytes: 18 + 24 = 42.
  EXPECT_EQ(LengthWord(a.GetIdentifier()), 18u + 8u * 3u);

  // The pieces fed in: the label, then frame and slot of every key in order.
  teskcore::utility::MixHash hash;
  hash.MixInText("DeletedTrackPoints");
  for (auto [frame, slot] : {std::pair<std::int32_t, std::uint32_t>{3, 4}, {7, 1}, {9, 0}}) {
    hash.MixInValue(frame);
    hash.MixInValue(slot);
  }
  EXPECT_EQ(a.GetIdentifier(), hash.AsGuid());

  teskcore::utility::MixHash label_only;
  label_only.MixInText("DeletedTrackPoints");
  EXPECT_EQ(DeletedTrackPoints().GetIdentifier(), label_only.AsGuid());
  EXPECT_EQ(LengthWord(DeletedTrackPoints().GetIdentifier()), 18u);
}

TEST(DeletedTrackPoints, VisitingIdentifierWalksUserKeysThenAutoKeysInOrder) {
  DeletedTrackPoints value;
  value.AddAutoDeleted({2, 9});
  value.AddUserDeleted({5, 1});
  value.AddAutoDeleted({-4, 3});
  value.AddUserDeleted({5, 0});
  value.AddAutoDeleted({5, 0});  // in both sets: visited twice
  std::vector<TrackPointKey> visited;
  const teskcore::utility::Guid id =
      value.GetIdentifierVisiting([&](const TrackPointKey& key) { visited.push_back(key); });
  // The sets are walked one after the other, not merged: {-4, 3} follows {5, 1} although its frame
  // is lower.
  EXPECT_EQ(visited, (std::vector<TrackPointKey>{{5, 0}, {5, 1}, {-4, 3}, {2, 9}, {5, 0}}));
  EXPECT_EQ(id, value.GetIdentifier());
  EXPECT_EQ(LengthWord(id), 18u + 8u * 5u);
}

TEST(DeletedTrackPoints, InterpolationCopiesTheLeftValueAtAnyFraction) {
  DeletedTrackPoints left;
  left.AddUserDeleted({1, 2});
  left.AddAutoDeleted({3, 4});
  DeletedTrackPoints right;
  right.AddUserDeleted({5, 6});
  for (double fraction : {0.0, 0.5, 1.0}) {
    DeletedTrackPoints result;
    // The target starts with a key of its own, so a Copy that merged into it instead of replacing
    // its contents would fail.
    result.AddAutoDeleted({99, 99});
    DeletedTrackPoints::Copy(left, right, fraction, result);
    EXPECT_EQ(result, left) << fraction;
  }
}

}  // namespace
}  // namespace qel::analysis::effect
