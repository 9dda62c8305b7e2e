#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/track_cell.h"

namespace vistrel::support {

// TRK file: a 20-byte header (-11, -1, first frame, end frame, points per
// frame, each a little-endian int32), then one 16-byte record per cell, frame
// by frame, slots in table order: x, y (IEEE float), status, fourth (int32).
inline constexpr std::int32_t kTrkMagic = -11;
inline constexpr std::int32_t kTrkVersion = -1;
inline constexpr std::size_t kTrkHeaderBytes = 20;
inline constexpr std::size_t kTrkRecordBytes = 16;

// The file's bytes. The table must hold points x frames cells.
std::vector<std::uint8_t> encode_trk(const TrackTable& table);

struct TrkReadResult {
  bool ok = false;
  std::string error;  // why the bytes were rejected; empty when ok
  TrackTable table;
};

// Checks the header and that the size is exactly the one it announces before
// anything is allocated, so a damaged header cannot ask for a huge table.
TrkReadResult decode_trk(std::span<const std::uint8_t> bytes);

// Writes encode_trk(table), truncating an existing file. False on any failure,
// and for a table read_trk would reject (first after end, negative points, or
// a cell count other than points x frames); then nothing is written.
bool write_trk(const std::filesystem::path& path, const TrackTable& table);
// Reads a file; the size is checked against the header before the body is read.
TrkReadResult read_trk(const std::filesystem::path& path);

}  // namespace vistrel::support
