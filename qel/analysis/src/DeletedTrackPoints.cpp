/*
 * Compares, copies, hashes and serialises the two ordered key sets. GetFlatSize and Flatten have
 * to agree record for record, because a caller sizes the buffer with the first and fills it with
 * the second; a change to one needs the same change in the other. Unflatten reverses the form by
 * switching sets at the marker. As the sets are ordered, equal values give equal bytes and equal
 * identifiers, whatever order the keys were added in.
 */
#include "qel/analysis/src/DeletedTrackPoints.h"

#include <cstring>
#include <stdexcept>

namespace qel::analysis::effect {
namespace {

// Shifting byte by byte fixes the stored order on every machine and needs no alignment: 0x01020304
// is stored as 04 03 02 01.
void PutLE32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetLE32(const std::uint8_t* in) {
  // Each byte is widened before the shift; left alone it would promote to int, and a top byte of
  // 0x80 or more would reach the sign bit.
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
         std::uint32_t{in[3]} << 24;
}

// A bounded write cursor: a record that would not fit whole is not written.
struct RecordCursor {
  std::uint8_t* next;
  std::uint8_t* end;

  bool Put(TrackPointKey key) {
    // Compares the room left instead of forming next + 8, which could point past the end of the
    // buffer.
    if (static_cast<std::size_t>(end - next) < DeletedTrackPoints::kRecordBytes) return false;
    PutLE32(next, static_cast<std::uint32_t>(key.frame));
    PutLE32(next + 4, key.slot);
    next += DeletedTrackPoints::kRecordBytes;
    return true;
  }
};

// Appends a set's keys in ascending order, skipping `excluded`.
bool WriteKeys(const DeletedTrackPoints::KeySet& keys, TrackPointKey excluded, RecordCursor& cursor) {
  for (const TrackPointKey& key : keys) {
    if (key == excluded) continue;
    if (!cursor.Put(key)) return false;
  }
  return true;
}

std::uint64_t CountWithout(const DeletedTrackPoints::KeySet& keys, TrackPointKey excluded) {
  // A set holds a key at most once, so count is 0 or 1 and the subtraction cannot go below zero.
  return keys.size() - keys.count(excluded);
}

}  // namespace

bool DeletedTrackPoints::operator==(const DeletedTrackPoints& other) const {
  return user_deleted_ == other.user_deleted_ && auto_deleted_ == other.auto_deleted_;
}

std::uint32_t DeletedTrackPoints::Compare(const DeletedTrackPoints& left, const DeletedTrackPoints& right) {
  return left == right ? 0 : 3;
}

void DeletedTrackPoints::Copy(const DeletedTrackPoints& left, const DeletedTrackPoints& /*right*/,
                              double /*fraction*/, DeletedTrackPoints& result) {
  if (&left == &result) return;
  result.user_deleted_ = left.user_deleted_;
  result.auto_deleted_ = left.auto_deleted_;
}

void DeletedTrackPoints::MixSetIntoHash(const KeySet& keys, teskcore::utility::MixHash& hash) {
  for (const TrackPointKey& key : keys) MixKeyIntoHash(key, hash);
}

teskcore::utility::Guid DeletedTrackPoints::GetIdentifier() const {
  return GetIdentifierVisiting([](const TrackPointKey&) {});
}

std::uint32_t DeletedTrackPoints::GetFlatSize() const {
  // Counted as Flatten writes: a marker key, should one be held, is skipped.
  std::uint64_t records = CountWithout(user_deleted_, kMarker);
  // The extra 1 is the marker record. Two user-deleted and three auto-deleted keys make 2 + 1 + 3
  // = 6 records, 48 bytes; without the auto-deleted keys there is no marker and the size is 16.
  if (!auto_deleted_.empty()) records += 1 + CountWithout(auto_deleted_, kMarker);
  const std::uint64_t bytes = records * kRecordBytes;
  // The sum is kept in 64 bits so that this test sees the true size; 536,870,911 records are the
  // most that pass.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("deleted track points do not fit a 32-bit byte count");
  }
  return static_cast<std::uint32_t>(bytes);
}

void DeletedTrackPoints::Flatten(void* destination, std::size_t size) const {
  if (destination == nullptr) return;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  RecordCursor cursor{bytes, bytes + size};
  // A full buffer ends the writing, so short output is a prefix of the full form: with size 20,
  // two records are written and the last 4 bytes stay untouched.
  if (!WriteKeys(user_deleted_, kMarker, cursor)) return;
  if (auto_deleted_.empty()) return;
  if (!cursor.Put(kMarker)) return;
  WriteKeys(auto_deleted_, kMarker, cursor);
}

void DeletedTrackPoints::Unflatten(std::uint32_t count, const void* bytes, DeletedTrackPoints& target) {
  // Cleared before the null test, so null input leaves an empty value, not the target's earlier
  // keys.
  target.user_deleted_.clear();
  target.auto_deleted_.clear();
  if (bytes == nullptr) return;
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  KeySet* into = &target.user_deleted_;
  // The 64-bit offset keeps the addition from wrapping when count is near the 32-bit limit. With
  // count 20, records are read at 0 and 8, and the 4 bytes from 16 on are left.
  for (std::uint64_t offset = 0; offset + kRecordBytes <= count; offset += kRecordBytes) {
    const TrackPointKey key{static_cast<std::int32_t>(GetLE32(in + offset)), GetLE32(in + offset + 4)};
    if (key == kMarker) {
      into = &target.auto_deleted_;
      continue;
    }
    // The set sorts keys and drops repeats, so unordered or duplicated records are accepted, and
    // flattening again can give fewer bytes than were read.
    into->insert(key);
  }
}

bool DeletedTrackPoints::AddUserDeleted(TrackPointKey key) {
  return key != kMarker && user_deleted_.insert(key).second;
}

bool DeletedTrackPoints::AddAutoDeleted(TrackPointKey key) {
  return key != kMarker && auto_deleted_.insert(key).second;
}

}  // namespace qel::analysis::effect
