#include "server/TrackCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "server/TrkCodec.h"
#include "teskcore/serialization/BinaryText.h"
#include "teskcore/serialization/Json.h"

namespace zentari::server {
namespace {

// The wire's 1/32-pixel units, rounded half up.
std::int32_t ToWireUnits(float pixels) {
  const double units = std::floor(static_cast<double>(pixels) * 32.0 + 0.5);
  if (!(units == units)) return 0;
  return static_cast<std::int32_t>(std::clamp(units, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

void PutInt32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::optional<std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>> Identity(
    const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::tuple{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                    static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                    static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::shared_ptr<const ServedTracks> ServeTable(const trk::Table& table, std::size_t max_features_json_bytes) {
  // Base64 turns 3 bytes into 4; checked before the text is built.
  const std::uint64_t encoded_bytes = (table.cells.size() * trk::kRecordBytes + 2) / 3 * 4;
  if (encoded_bytes + 2 > max_features_json_bytes) return nullptr;
  std::vector<std::uint8_t> bytes(table.cells.size() * trk::kRecordBytes);
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    std::uint8_t* record = bytes.data() + trk::kRecordBytes * i;
    PutInt32(record, ToWireUnits(table.cells[i].x));
    PutInt32(record + 4, ToWireUnits(table.cells[i].y));
    PutInt32(record + 8, table.cells[i].status);
    PutInt32(record + 12, table.cells[i].fourth);
  }
  auto served = std::make_shared<ServedTracks>();
  served->points = table.points;
  served->frames = table.frames();
  served->features_json = teskcore::serialization::GetJSONUTF8String(
      boost::any(teskcore::utility::EncodeBinaryDataToUTF8String(bytes)), false);
  return served;
}

TrackCache::TrackCache(std::size_t max_features_json_bytes) : max_features_json_bytes_(max_features_json_bytes) {}

std::shared_ptr<const ServedTracks> TrackCache::Load(const std::string& path, std::string& failure) {
  const auto key = Identity(path);
  if (key) {
    const std::lock_guard lock(mutex_);
    const auto found = held_.find(*key);
    if (found != held_.end()) {
      if (auto held = found->second.lock()) return held;
    }
  }
  const trk::ReadResult read = trk::ReadFile(path);
  if (!read.ok) {
    failure = trk::Describe(path, read);
    return nullptr;
  }
  auto served = ServeTable(read.table, max_features_json_bytes_);
  if (!served) {
    failure = "the track file \"" + path + "\" holds more tracks than one results reply can carry";
    return nullptr;
  }
  if (key) {
    const std::lock_guard lock(mutex_);
    std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
    held_[*key] = served;
  }
  return served;
}

}  // namespace zentari::server
