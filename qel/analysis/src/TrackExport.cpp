/*
 * Copies a track table into a compact holder and writes such rows to disk as a TRK file.
 * FillStabilizerFromFeatures validates and copies the table, and SaveTrackFile then streams the
 * rows through WriteTrackBody into a temporary file. The target name is touched only by the final
 * rename, after the stream has closed without error.
 */
#include "qel/analysis/src/TrackExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;

constexpr std::int32_t kTrkMagic = -11;
constexpr std::int32_t kTrkVersion = -1;
constexpr std::size_t kTrkRecordBytes = 16;
constexpr int kTemporaryNameTries = 100;

void PutLE32(char* out, std::uint32_t value) {
  // Shifting fixes the byte order whatever the host's own: -11 is 0xFFFFFFF5 and is stored as F5
  // FF FF FF.
  out[0] = static_cast<char>(value);
  out[1] = static_cast<char>(value >> 8);
  out[2] = static_cast<char>(value >> 16);
  out[3] = static_cast<char>(value >> 24);
}

void PutRecord(char* out, const Cell& cell) {
  std::uint32_t bits;
  // Copies the float's bit pattern rather than converting its value, so 1.0f is stored as
  // 0x3F800000.
  std::memcpy(&bits, &cell.x, 4);
  PutLE32(out, bits);
  std::memcpy(&bits, &cell.y, 4);
  PutLE32(out + 4, bits);
  PutLE32(out + 8, static_cast<std::uint32_t>(cell.status));
  PutLE32(out + 12, static_cast<std::uint32_t>(cell.fourth));
}

// Creates a file of a fresh name beside `target` (exclusively, so no other
// file is ever overwritten) and answers its name, or empty when none could be
// made.
std::string CreateTemporaryBeside(const std::string& target) {
  // The process id separates processes and this counter separates calls within one, including
  // calls on different threads.
  static std::atomic<std::uint32_t> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string name = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a name already taken is worth another try; other errors, such as a missing directory,
    // would just recur.
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

bool FillStabilizerFromFeatures(solvix::stabilization::stabilizer_global& holder, std::uint64_t points,
                                std::uint64_t frames, const AllFeatures& table, float factor) {
  // Emptied before any check, so each false return leaves no stale cells behind.
  holder.points_per_frame = 0;
  holder.frame_count = 0;
  holder.features.Deallocate();
  if (!table.features || table.NumFeatures < 0 || table.NumFrames < 0) return false;
  const std::uint64_t table_points = static_cast<std::uint64_t>(table.NumFeatures);
  const std::uint64_t table_frames = static_cast<std::uint64_t>(table.NumFrames);
  // Guards the indexing below: 3 frames of 4 points need exactly 12 cells.
  if (table.features->size() != table_points * table_frames) return false;
  if (points > table_points || frames > table_frames) return false;

  holder.points_per_frame = points;
  holder.frame_count = frames;
  holder.features.Resize(static_cast<std::size_t>(points * frames));
  const FeatureTable& cells = *table.features;
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (std::uint64_t p = 0; p < points; ++p) {
      // Source rows are table_points wide but holder rows only `points` wide. With 5 and 3, frame
      // 2 slot 1 moves from index 11 to index 7.
      Cell cell = cells[f * table_points + p];
      cell.x *= factor;
      holder.features[f * points + p] = cell;
    }
  }
  return true;
}

bool WriteTrackBody(std::ostream& out, TrackRecordCursor cursor, std::int64_t first, std::int64_t end,
                    std::int64_t points) {
  std::array<char, 20> header;
  PutLE32(&header[0], static_cast<std::uint32_t>(kTrkMagic));
  PutLE32(&header[4], static_cast<std::uint32_t>(kTrkVersion));
  PutLE32(&header[8], static_cast<std::uint32_t>(first));
  PutLE32(&header[12], static_cast<std::uint32_t>(end));
  PutLE32(&header[16], static_cast<std::uint32_t>(points));
  out.write(header.data(), header.size());
  if (!out) return false;
  // An empty range is still a success and leaves a file with just the header.
  if (points <= 0 || first >= end) return true;

  std::vector<char> row(static_cast<std::size_t>(points) * kTrkRecordBytes, 0);
  for (std::int64_t frame = first; frame < end; ++frame) {
    for (std::int64_t p = 0; p < points; ++p) PutRecord(&row[p * kTrkRecordBytes], cursor.record[p]);
    // `first` is never added to the cursor, so the caller must pass it already pointing at the row
    // of frame `first`.
    cursor.record += cursor.stride;
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
    if (!out) return false;
  }
  return true;
}

std::int32_t SaveTrackFile(const char* path, TrackRecordCursor cursor, std::int64_t first, std::int64_t end,
                           std::int64_t points) {
  if (path == nullptr || *path == '\0') return kTrackFileOpenFailed;
  const std::string target(path);
  // Being in the target's directory keeps both names on one file system, which rename requires.
  const std::string temporary = CreateTemporaryBeside(target);
  if (temporary.empty()) return kTrackFileOpenFailed;

  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::remove(temporary.c_str());
    return kTrackFileOpenFailed;
  }
  if (!WriteTrackBody(out, cursor, first, end, points)) {
    out.close();
    std::remove(temporary.c_str());
    return kTrackFileWriteFailed;
  }
  out.close();
  // Closing flushes buffered bytes, so a full disk may show up only now. The stream is tested
  // before the rename so that a truncated file never replaces the target.
  if (!out || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return kTrackFileCloseFailed;
  }
  return kTrackFileSaved;
}

}  // namespace qel::analysis
