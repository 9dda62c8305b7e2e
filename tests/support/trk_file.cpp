/*
 * Turns track tables into TRK bytes and back, in memory or through a file. The layout is a 20-byte
 * header followed by one 16-byte record per cell, row by row and little-endian. Both readers pass
 * the header and the total size to check_header before they allocate cells, and write_trk refuses
 * a table whose cell count does not fit its header fields. encode_trk itself makes no such check.
 */
#include "tests/support/trk_file.h"

#include <algorithm>
#include <bit>
#include <fstream>

namespace vistrel::support {
namespace {

// Shifting gives the same bytes on a host of either byte order: -11 comes out as F5 FF FF FF.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) { put_u32(out, static_cast<std::uint32_t>(v)); }

// Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more would be shifted
// into the sign bit.
std::uint32_t get_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

struct Header {
  std::int32_t first = 0, end = 0, points = 0;
  std::uint64_t cells = 0;
};

// Validates a header against the total byte count of the file; the cell count
// it returns is then backed by bytes that exist.
std::string check_header(const std::uint8_t* h, std::uint64_t total_bytes, Header& out) {
  // Comes before the first read of h, which may point to fewer than 20 bytes, or be null for an
  // empty span.
  if (total_bytes < kTrkHeaderBytes) return "shorter than the 20-byte header";
  if (get_i32(h) != kTrkMagic || get_i32(h + 4) != kTrkVersion) return "not a TRK header";
  out.first = get_i32(h + 8);
  out.end = get_i32(h + 12);
  out.points = get_i32(h + 16);
  if (out.first > out.end) return "first frame after end frame";
  if (out.points < 0) return "negative points per frame";
  // Below 2^31 points times below 2^32 frames stays below 2^63: no overflow.
  const auto frames = static_cast<std::uint64_t>(std::int64_t{out.end} - out.first);
  out.cells = static_cast<std::uint64_t>(out.points) * frames;
  const std::uint64_t body = total_bytes - kTrkHeaderBytes;
  // Dividing the body size instead of multiplying the cells avoids wraparound: 2^60 cells times 16
  // would be 0 in 64 bits and match a bare header. For 6 cells a body of 95 bytes is truncated, as
  // 95 / 16 = 5, and one of 97 is oversized.
  if (body % kTrkRecordBytes != 0 || body / kTrkRecordBytes != out.cells)
    return body / kTrkRecordBytes < out.cells ? "truncated: fewer records than the header announces"
                                               : "oversized: more bytes than the header announces";
  return {};
}

TrackCell cell_from(const std::uint8_t* p) {
  TrackCell c;
  // bit_cast keeps the exact pattern, so -0.0 stays distinct from 0.0 after a round trip.
  c.x = std::bit_cast<float>(get_u32(p));
  c.y = std::bit_cast<float>(get_u32(p + 4));
  c.status = get_i32(p + 8);
  c.fourth = get_i32(p + 12);
  return c;
}

}  // namespace

std::vector<std::uint8_t> encode_trk(const TrackTable& table) {
  std::vector<std::uint8_t> out;
  out.reserve(kTrkHeaderBytes + kTrkRecordBytes * table.cells.size());
  put_i32(out, kTrkMagic);
  put_i32(out, kTrkVersion);
  put_i32(out, table.first_frame);
  put_i32(out, table.end_frame);
  put_i32(out, table.points);
  for (const TrackCell& c : table.cells) {
    put_u32(out, std::bit_cast<std::uint32_t>(c.x));
    put_u32(out, std::bit_cast<std::uint32_t>(c.y));
    put_i32(out, c.status);
    put_i32(out, c.fourth);
  }
  return out;
}

TrkReadResult decode_trk(std::span<const std::uint8_t> bytes) {
  TrkReadResult result;
  Header h;
  result.error = check_header(bytes.data(), bytes.size(), h);
  if (!result.error.empty()) return result;
  result.table.first_frame = h.first;
  result.table.end_frame = h.end;
  result.table.points = h.points;
  result.table.cells.resize(h.cells);
  for (std::uint64_t i = 0; i < h.cells; ++i)
    result.table.cells[i] = cell_from(bytes.data() + kTrkHeaderBytes + kTrkRecordBytes * i);
  result.ok = true;
  return result;
}

// The refusal comes before the file is opened, so it does not truncate an existing one. The signs
// are tested before the casts, which would turn a negative count into a huge one.
bool write_trk(const std::filesystem::path& path, const TrackTable& table) {
  // Refuse what read_trk would reject, so a written file always reads back.
  if (table.points < 0 || table.frames() < 0 ||
      table.cells.size() != static_cast<std::uint64_t>(table.points) * static_cast<std::uint64_t>(table.frames()))
    return false;
  const std::vector<std::uint8_t> bytes = encode_trk(table);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so a write error such as a full disk may show up in
  // fail() only after this.
  out.close();
  return !out.fail();
}

TrkReadResult read_trk(const std::filesystem::path& path) {
  TrkReadResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot open " + path.string();
    return result;
  }
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the test for a negative size catches before the cast to
  // unsigned.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) {
    result.error = "cannot size " + path.string();
    return result;
  }
  std::uint8_t header[kTrkHeaderBytes] = {};
  in.read(reinterpret_cast<char*>(header), std::min<std::streamoff>(size, kTrkHeaderBytes));
  Header h;
  result.error = check_header(header, static_cast<std::uint64_t>(size), h);
  if (!result.error.empty()) return result;
  // The size matched the header, so this allocation is no larger than the file.
  std::vector<std::uint8_t> body(kTrkRecordBytes * h.cells);
  in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
  if (!in) {
    result.error = "read failed";
    return result;
  }
  result.table.first_frame = h.first;
  result.table.end_frame = h.end;
  result.table.points = h.points;
  result.table.cells.resize(h.cells);
  for (std::uint64_t i = 0; i < h.cells; ++i) result.table.cells[i] = cell_from(body.data() + kTrkRecordBytes * i);
  result.ok = true;
  return result;
}

}  // namespace vistrel::support
