#include "qel/analysis/src/TrackedFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/HugePageAdvice.h"

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;

constexpr std::size_t kPositionBytes = 8;
constexpr std::size_t kStatusBytes = 4;
// Cells converted per block write or read: small enough to stay in cache.
constexpr std::size_t kChunkCells = 8192;
constexpr std::int32_t kEmptyStatus = -1;

// The block is little-endian; on other hosts the words are swapped in place.
void ConvertLittleEndian(std::uint32_t* words, std::size_t count) {
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t w = words[i];
      words[i] = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    }
  }
}

// Masks instead of branches, and only quiet comparisons, so that the loops
// over it vectorise; the conversion is always of a value inside int32.
inline std::int32_t FixedPoint(float value) {
  constexpr float kTwo31 = 2147483648.0f;  // exact in float
  const float scaled = value * 32.0f + 0.5f;
  // NaN is in none of the three ranges and ends as 0.
  const std::uint32_t inside = 0u - static_cast<std::uint32_t>(std::isless(std::fabs(scaled), kTwo31));
  const std::uint32_t high = 0u - static_cast<std::uint32_t>(std::isgreaterequal(scaled, kTwo31));
  const std::uint32_t low = 0u - static_cast<std::uint32_t>(std::islessequal(scaled, -kTwo31));
  const float bounded = std::bit_cast<float>(std::bit_cast<std::uint32_t>(scaled) & inside);
  // floor: truncate, then step down where truncation went up.
  std::int32_t whole = static_cast<std::int32_t>(bounded);
  whole -= std::isgreater(static_cast<float>(whole), bounded) ? 1 : 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole) | (high & 0x7FFFFFFFu) | (low & 0x80000000u));
}

inline float PositionFromFixedPoint(std::uint32_t word) {
  return static_cast<float>(static_cast<std::int32_t>(word)) * 0.03125f;
}

std::uint64_t CellCount(std::int32_t frames, std::int32_t points) {
  if (frames <= 0 || points <= 0) return 0;
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(points);
}

void WriteOrThrow(teskcore::filesupport::OByteStream& out, const void* data, std::size_t size) {
  if (out.WriteBlock(data, size) != 0) throw std::runtime_error("the track block could not be written");
}

[[noreturn]] void ReportDamagedBlock() {
  ReportAnalysisStateError(nullptr, nullptr, kBadSerializedDataKey, true);
  throw StateDeserializationFailed();  // not reached: the report throws
}

void ReadOrReport(teskcore::filesupport::IByteStream& in, void* data, std::size_t size) {
  if (in.ReadBlock(data, size) != size || in.Failed()) ReportDamagedBlock();
}

}  // namespace

std::int32_t ToFixedPoint(float value) { return FixedPoint(value); }

void WriteTrackedFeatures(std::int32_t /*version*/, teskcore::filesupport::OByteStream& out,
                          const AllFeatures& table) {
  const std::uint64_t cells = CellCount(table.NumFrames, table.NumFeatures);
  if (cells == 0) return;
  const FeatureTable* vector = table.features.get();
  const std::uint64_t held = vector ? std::min<std::uint64_t>(vector->size(), cells) : 0;
  // Cells [first, first + count) of the vector that exist; the rest are padding.
  const auto stored_in = [held](std::uint64_t first, std::size_t count) -> std::size_t {
    return first < held ? static_cast<std::size_t>(std::min<std::uint64_t>(count, held - first)) : 0;
  };

  out.Reserve(static_cast<std::size_t>(cells * (kPositionBytes + kStatusBytes)));
  std::vector<std::uint32_t> words(2 * kChunkCells);
  std::uint32_t* const w = words.data();
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    const std::size_t stored = stored_in(first, count);
    const Cell* source = stored ? vector->data() + first : nullptr;
    for (std::size_t i = 0; i < stored; ++i) {
      w[2 * i] = static_cast<std::uint32_t>(FixedPoint(source[i].x));
      w[2 * i + 1] = static_cast<std::uint32_t>(FixedPoint(source[i].y));
    }
    std::fill(w + 2 * stored, w + 2 * count, 0u);  // an empty cell sits at (0, 0)
    ConvertLittleEndian(w, 2 * count);
    WriteOrThrow(out, w, count * kPositionBytes);
  }
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    const std::size_t stored = stored_in(first, count);
    const Cell* source = stored ? vector->data() + first : nullptr;
    for (std::size_t i = 0; i < stored; ++i) w[i] = static_cast<std::uint32_t>(source[i].status);
    std::fill(w + stored, w + count, static_cast<std::uint32_t>(kEmptyStatus));
    ConvertLittleEndian(w, count);
    WriteOrThrow(out, w, count * kStatusBytes);
  }
}

void ReadTrackedFeatures(std::int32_t version, teskcore::filesupport::IByteStream& in, std::int32_t start_frame,
                         std::int32_t frames, std::int32_t points, AllFeatures& destination,
                         std::uint64_t unsized_reserve_cells) {
  if (frames < 0 || points < 0) ReportDamagedBlock();
  const std::uint64_t cells = CellCount(frames, points);

  FeatureTable table;
  if (cells > 0) {
    if (in.AtEnd()) ReportDamagedBlock();
    // A stream that knows its size is checked up front; any other one fails
    // at the first short read, having allocated no more than it delivered.
    const std::uint64_t remaining = in.GetRemainingSize();
    if (remaining != 0) {
      if (remaining / (kPositionBytes + kStatusBytes) < cells) ReportDamagedBlock();
      table.reserve(static_cast<std::size_t>(cells));
      AdviseHugePages(table.data(), table.capacity() * sizeof(Cell));
    } else if (unsized_reserve_cells != 0) {
      table.reserve(static_cast<std::size_t>(std::min(cells, unsized_reserve_cells)));
      AdviseHugePages(table.data(), table.capacity() * sizeof(Cell));
    }
  }

  std::vector<std::uint32_t> words(2 * kChunkCells);
  std::uint32_t* const w = words.data();
  const bool fixed_point = version >= kFixedPointTrackFormat;
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    ReadOrReport(in, w, count * kPositionBytes);
    ConvertLittleEndian(w, 2 * count);
    // The table grows a chunk at a time; the chunk's zero fill is still in
    // cache when the conversion overwrites it.
    table.resize(table.size() + count);
    Cell* const c = table.data() + first;
    if (fixed_point) {
      for (std::size_t i = 0; i < count; ++i) {
        c[i] = Cell{PositionFromFixedPoint(w[2 * i]), PositionFromFixedPoint(w[2 * i + 1]), 0, 0};
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        c[i] = Cell{std::bit_cast<float>(w[2 * i]), std::bit_cast<float>(w[2 * i + 1]), 0, 0};
      }
    }
  }
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    ReadOrReport(in, w, count * kStatusBytes);
    ConvertLittleEndian(w, count);
    Cell* const target = table.data() + first;
    for (std::size_t i = 0; i < count; ++i) target[i].status = static_cast<std::int32_t>(w[i]);
  }

  destination.NumFeatures = points;
  destination.StartFrame = start_frame;
  destination.NumFrames = frames;
  destination.features = boost::make_shared<FeatureTable>(std::move(table));
}

}  // namespace qel::analysis
