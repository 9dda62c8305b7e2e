#pragma once
// The track block of the saved state: 12 bytes a cell, table order (rows,
// then slots), little-endian. First every cell's x and y, then every cell's
// status (int32). From format 4 on, positions are int32 in 1/32 pixel; older
// blocks hold float pixels. The cell's fourth field is not stored.

#include <cstdint>

#include "qel/analysis/records/AllFeatures.h"
#include "teskcore/filesupport/ByteStream.h"

namespace qel::analysis {

// The first format whose positions are 1/32-pixel integers.
inline constexpr std::int32_t kFixedPointTrackFormat = 4;

// floor(v * 32 + 0.5) in single precision, saturated to int32; NaN gives 0.
std::int32_t ToFixedPoint(float value);

// Writes exactly NumFrames x NumFeatures cells (none when either is not
// positive), padding a short vector with empty cells. The version is not
// consulted: the fixed-point form is the only one written. Throws
// std::runtime_error when the stream refuses a write.
void WriteTrackedFeatures(std::int32_t version, teskcore::filesupport::OByteStream& out, const AllFeatures& table);

// Reads a block of `frames` x `points` cells into `destination`, which is
// replaced only once the whole block has been read. Negative counts, or a
// block the stream cannot deliver, are reported as damaged saved data and end
// in StateDeserializationFailed with `destination` unchanged. Memory is taken
// only as the data arrives, except that a stream that does not know its size
// (a compressed one) may be given `unsized_reserve_cells`, room reserved up
// front for at most that many cells, so the table need not grow by copies.
void ReadTrackedFeatures(std::int32_t version, teskcore::filesupport::IByteStream& in, std::int32_t start_frame,
                         std::int32_t frames, std::int32_t points, AllFeatures& destination,
                         std::uint64_t unsized_reserve_cells = 0);

}  // namespace qel::analysis
