#pragma once
// TRK track files: a 20-byte header (-11, -1, first frame, end frame, points
// per frame, each a little-endian int32), then one 16-byte record per cell,
// frame by frame, slots in table order: x, y (IEEE float), status, fourth
// (int32). The one reader and writer of the format outside the plug-in's own
// export: the stand-in server serves tracks with it, tools and tests read and
// write shots with it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace zentari::trk {

inline constexpr std::int32_t kMagic = -11;
inline constexpr std::int32_t kVersion = -1;
inline constexpr std::size_t kHeaderBytes = 20;
inline constexpr std::size_t kRecordBytes = 16;
// A table without points holds its frames in no byte of the file, so its
// frame count is believed only up to this (about 11 hours at 25 frames per
// second).
inline constexpr std::int64_t kMaxFramesWithoutPoints = std::int64_t{1} << 20;

// One cell of the per-frame feature table, laid out as the tracker's
// tracking_feature<float> so tables convert by copy.
struct Cell {
  float x = 0.0f;  // pixels
  float y = 0.0f;
  std::int32_t status = kEmpty;
  std::int32_t fourth = 0;

  static constexpr std::int32_t kStart = 1;     // a track starts in this slot here
  static constexpr std::int32_t kContinue = 0;  // the slot's track goes on
  static constexpr std::int32_t kEmpty = -1;    // no track in this slot
};
static_assert(sizeof(Cell) == 16 && std::is_standard_layout_v<Cell>);
static_assert(offsetof(Cell, y) == 4 && offsetof(Cell, status) == 8 && offsetof(Cell, fourth) == 12);

// Rows of `points` cells, one row per frame from first_frame to end_frame
// (exclusive).
struct Table {
  std::int32_t first_frame = 0;
  std::int32_t end_frame = 0;
  std::int32_t points = 0;
  std::vector<Cell> cells;

  std::int64_t frames() const { return std::int64_t{end_frame} - first_frame; }
  const Cell& at(std::int64_t row, std::int64_t slot) const { return cells[row * points + slot]; }
};

enum class Failure {
  kNone,
  kCannotOpen,
  kNotARegularFile,  // a directory, FIFO, device or socket: never opened for reading
  kDamaged,          // the header or the size is not that of a TRK file
  kReadFailed,
};

struct ReadResult {
  bool ok = false;
  Failure failure = Failure::kNone;
  std::string error;  // why the bytes were refused; empty when ok
  Table table;
};

// Why a reader would refuse this header for a file of `total_bytes` bytes;
// empty when it is sound. The cell count it implies is then backed by bytes.
std::string CheckHeader(std::int32_t first, std::int32_t end, std::int32_t points, std::uint64_t total_bytes);

// The file's bytes. The table must hold points x frames cells.
std::vector<std::uint8_t> Encode(const Table& table);

// Why a read failed, for a person: `the track file "PATH" is damaged: ...`.
std::string Describe(const std::string& path, const ReadResult& read);

// Checks the header against the size before anything is allocated, so a
// damaged header cannot ask for a huge table.
ReadResult Decode(std::span<const std::uint8_t> bytes);

// Reads a regular file; anything else (a FIFO that would block, a device, a
// directory) is refused before it is opened for reading. The size is checked
// against the header before the body is read.
ReadResult ReadFile(const std::string& path);

// Writes Encode(table), truncating an existing file. False on any failure,
// and for a table ReadFile would refuse; then nothing is written.
bool WriteFile(const std::string& path, const Table& table);

}  // namespace zentari::trk
