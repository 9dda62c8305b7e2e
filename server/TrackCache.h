#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "server/TrkCodec.h"

namespace zentari::server {

// A track file in the form the results reply carries it, built once and
// shared by every job that serves the same file.
struct ServedTracks {
  std::int32_t points = 0;
  std::int64_t frames = 0;
  // The "FeaturesVector" value as JSON text: the cells in the wire's
  // 1/32-pixel units, as binary text in a quoted string.
  std::string features_json;
};

// The table in its served form; null when that would not fit in
// `max_features_json_bytes`.
std::shared_ptr<const ServedTracks> ServeTable(const trk::Table& table, std::size_t max_features_json_bytes);

// Track files by identity (device, inode, size, modification time), held
// while some job holds them. Safe to use from several threads at once.
class TrackCache {
 public:
  // Whole results replies stay below this.
  explicit TrackCache(std::size_t max_features_json_bytes);

  // The file's served form, or null with `failure` saying why, for the job's
  // failure text. Reads the file when no job holds it (never on the server's
  // transport thread: it may be slow).
  std::shared_ptr<const ServedTracks> Load(const std::string& path, std::string& failure);

 private:
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;

  const std::size_t max_features_json_bytes_;
  std::mutex mutex_;
  std::map<Key, std::weak_ptr<const ServedTracks>> held_;
};

}  // namespace zentari::server
