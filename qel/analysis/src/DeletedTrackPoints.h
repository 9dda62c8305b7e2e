#pragma once
// The value of the deleted-track-points parameter: the points the user
// deleted and the points automatic deletion removed.
//
// Byte form, stored in projects: 8-byte little-endian records (frame int32,
// slot uint32), no header. The user-deleted keys in ascending order, then,
// only when there are auto-deleted keys, the marker record and the
// auto-deleted keys in ascending order.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "qel/analysis/src/TrackPointKey.h"
#include "teskcore/utility/Guid.h"
#include "teskcore/utility/MixHash.h"

namespace qel::analysis::effect {

class DeletedTrackPoints {
 public:
  using KeySet = std::set<TrackPointKey>;

  // Separates the two sets in the byte form; never stored in a set.
  static constexpr TrackPointKey kMarker{std::numeric_limits<std::int32_t>::min(), 0};
  static constexpr std::size_t kRecordBytes = 8;
  static constexpr std::string_view kIdentifierLabel = "DeletedTrackPoints";

  DeletedTrackPoints() = default;
  DeletedTrackPoints(const DeletedTrackPoints&) = default;
  DeletedTrackPoints& operator=(const DeletedTrackPoints&) = default;
  virtual ~DeletedTrackPoints() = default;

  bool operator==(const DeletedTrackPoints& other) const;

  // The host's compare callback: 0 equal, 3 not equal.
  static std::uint32_t Compare(const DeletedTrackPoints& left, const DeletedTrackPoints& right);
  // The host's interpolation callback: the result is a copy of the left value
  // at every fraction.
  static void Copy(const DeletedTrackPoints& left, const DeletedTrackPoints& right, double fraction,
                   DeletedTrackPoints& result);

  // Digest of "DeletedTrackPoints" and every key of both sets; a key counts
  // the same in either set.
  teskcore::utility::Guid GetIdentifier() const;
  static void MixSetIntoHash(const KeySet& keys, teskcore::utility::MixHash& hash);
  // GetIdentifier, handing every key to `visit` as it is mixed in: the
  // user-deleted keys in ascending order, then the auto-deleted ones. One walk
  // over the sets for a caller that needs the keys and the identifier.
  template <class Visit>
  teskcore::utility::Guid GetIdentifierVisiting(Visit&& visit) const;

  // Length of the byte form. Throws std::length_error when it does not fit
  // 32 bits.
  std::uint32_t GetFlatSize() const;
  // Writes the byte form into `destination`; whole records only, never more
  // than `size` bytes.
  void Flatten(void* destination, std::size_t size) const;
  // Rebuilds `target` from `count` bytes. A tail of 1 to 7 bytes is ignored;
  // further marker records are dropped.
  static void Unflatten(std::uint32_t count, const void* bytes, DeletedTrackPoints& target);

  // Inserts keys; the marker is refused (false), as is a key already held.
  bool AddUserDeleted(TrackPointKey key);
  bool AddAutoDeleted(TrackPointKey key);

  const KeySet& GetUserDeleted() const { return user_deleted_; }
  const KeySet& GetAutoDeleted() const { return auto_deleted_; }
  bool IsEmpty() const { return user_deleted_.empty() && auto_deleted_.empty(); }

 private:
  static void MixKeyIntoHash(TrackPointKey key, teskcore::utility::MixHash& hash) {
    hash.MixInValue(key.frame);
    hash.MixInValue(key.slot);
  }

  KeySet user_deleted_;
  KeySet auto_deleted_;
};

template <class Visit>
teskcore::utility::Guid DeletedTrackPoints::GetIdentifierVisiting(Visit&& visit) const {
  teskcore::utility::MixHash hash;
  hash.MixInText(kIdentifierLabel);
  for (const KeySet* keys : {&user_deleted_, &auto_deleted_}) {
    for (const TrackPointKey& key : *keys) {
      MixKeyIntoHash(key, hash);
      visit(key);
    }
  }
  return hash.AsGuid();
}

}  // namespace qel::analysis::effect
