#pragma once
// Export of the analysed tracks to a TRK file: a 20-byte header (-11, -1,
// first frame, end frame, points per frame, little-endian int32), then one
// 16-byte record (x, y float; status, fourth int32) per cell, frame by frame.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "qel/analysis/src/StabilizerGlobal.h"
#include "qel/analysis/records/AllFeatures.h"

namespace qel::analysis {

// What SaveTrackFile reports.
enum SaveTrackResult : std::int32_t {
  kTrackFileSaved = 0,
  kTrackFileOpenFailed = 1,
  kTrackFileWriteFailed = 2,
  kTrackFileCloseFailed = 3,  // also a failed rename onto the target
};

inline constexpr std::string_view kSaveTrackFileFailedKey =
    "$$$/qel/analysis/Error/SaveTrackFileFailed=The TRK file #{ldquo}^1#{rdquo} could not be saved.";

// Rows of a record array: the first record and the records per row.
struct TrackRecordCursor {
  const solvix::tracking::tracking_feature<float>* record = nullptr;
  std::uint64_t stride = 0;
};

// Copies `frames` rows of `points` cells of `table` into `holder`, x times
// `factor`. A table whose vector is not NumFrames x NumFeatures cells, or
// that is smaller than asked for, counts as empty: the holder is left empty
// and the answer is false.
bool FillStabilizerFromFeatures(solvix::stabilization::stabilizer_global& holder, std::uint64_t points,
                                std::uint64_t frames, const AllFeatures& table, float factor);

// Header and rows; false at the first stream error.
bool WriteTrackBody(std::ostream& out, TrackRecordCursor cursor, std::int64_t first, std::int64_t end,
                    std::int64_t points);

// Writes a uniquely named temporary file beside `path` and renames it over
// the target after a clean close. On any failure the temporary file is
// removed and an existing target is left as it was.
std::int32_t SaveTrackFile(const char* path, TrackRecordCursor cursor, std::int64_t first, std::int64_t end,
                           std::int64_t points);

}  // namespace qel::analysis
