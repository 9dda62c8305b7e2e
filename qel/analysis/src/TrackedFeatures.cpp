#include "qel/analysis/src/TrackedFeatures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "qel/analysis/src/AnalysisStateError.h"

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;

constexpr std::size_t kPositionBytes = 8;
constexpr std::size_t kStatusBytes = 4;
// Cells converted per block write or read.
constexpr std::size_t kChunkCells = 8192;
constexpr std::int32_t kEmptyStatus = -1;

void PutLE32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetLE32(const std::uint8_t* in) {
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
         std::uint32_t{in[3]} << 24;
}

float PositionFromBlock(const std::uint8_t* in, std::int32_t version) {
  const std::uint32_t bits = GetLE32(in);
  if (version < kFixedPointTrackFormat) return std::bit_cast<float>(bits);
  return static_cast<float>(static_cast<std::int32_t>(bits)) * 0.03125f;
}

std::uint64_t CellCount(std::int32_t frames, std::int32_t points) {
  if (frames <= 0 || points <= 0) return 0;
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(points);
}

void WriteOrThrow(teskcore::filesupport::OByteStream& out, const std::uint8_t* data, std::size_t size) {
  if (out.WriteBlock(data, size) != 0) throw std::runtime_error("the track block could not be written");
}

[[noreturn]] void ReportDamagedBlock() {
  ReportAnalysisStateError(nullptr, nullptr, kBadSerializedDataKey, true);
  throw StateDeserializationFailed();  // not reached: the report throws
}

void ReadOrReport(teskcore::filesupport::IByteStream& in, std::uint8_t* data, std::size_t size) {
  if (in.ReadBlock(data, size) != size || in.Failed()) ReportDamagedBlock();
}

}  // namespace

std::int32_t ToFixedPoint(float value) {
  const float scaled = value * 32.0f + 0.5f;
  if (std::isnan(scaled)) return 0;
  // 2^31 is exact in float; anything at or above it saturates.
  if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  // floor without a library call: truncate, then step down for negatives.
  std::int64_t whole = static_cast<std::int64_t>(scaled);
  if (static_cast<float>(whole) > scaled) --whole;
  return static_cast<std::int32_t>(whole);
}

void WriteTrackedFeatures(std::int32_t /*version*/, teskcore::filesupport::OByteStream& out,
                          const AllFeatures& table) {
  const std::uint64_t cells = CellCount(table.NumFrames, table.NumFeatures);
  if (cells == 0) return;
  static const Cell kEmptyCell{0.0f, 0.0f, kEmptyStatus, 0};
  const FeatureTable* vector = table.features.get();
  const std::uint64_t held = vector ? vector->size() : 0;
  const auto cell_at = [&](std::uint64_t index) -> const Cell& {
    return index < held ? (*vector)[index] : kEmptyCell;
  };

  out.Reserve(static_cast<std::size_t>(cells * (kPositionBytes + kStatusBytes)));
  std::array<std::uint8_t, kChunkCells * kPositionBytes> buffer;
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    for (std::size_t i = 0; i < count; ++i) {
      const Cell& cell = cell_at(first + i);
      PutLE32(&buffer[i * kPositionBytes], static_cast<std::uint32_t>(ToFixedPoint(cell.x)));
      PutLE32(&buffer[i * kPositionBytes + 4], static_cast<std::uint32_t>(ToFixedPoint(cell.y)));
    }
    WriteOrThrow(out, buffer.data(), count * kPositionBytes);
  }
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    for (std::size_t i = 0; i < count; ++i) {
      PutLE32(&buffer[i * kStatusBytes], static_cast<std::uint32_t>(cell_at(first + i).status));
    }
    WriteOrThrow(out, buffer.data(), count * kStatusBytes);
  }
}

void ReadTrackedFeatures(std::int32_t version, teskcore::filesupport::IByteStream& in, std::int32_t start_frame,
                         std::int32_t frames, std::int32_t points, AllFeatures& destination) {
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
    }
  }

  std::array<std::uint8_t, kChunkCells * kPositionBytes> buffer;
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    ReadOrReport(in, buffer.data(), count * kPositionBytes);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* record = &buffer[i * kPositionBytes];
      table.push_back(Cell{PositionFromBlock(record, version), PositionFromBlock(record + 4, version), 0, 0});
    }
  }
  for (std::uint64_t first = 0; first < cells; first += kChunkCells) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkCells, cells - first));
    ReadOrReport(in, buffer.data(), count * kStatusBytes);
    for (std::size_t i = 0; i < count; ++i) {
      table[first + i].status = static_cast<std::int32_t>(GetLE32(&buffer[i * kStatusBytes]));
    }
  }

  destination.NumFeatures = points;
  destination.StartFrame = start_frame;
  destination.NumFrames = frames;
  destination.features = boost::make_shared<FeatureTable>(std::move(table));
}

}  // namespace qel::analysis
