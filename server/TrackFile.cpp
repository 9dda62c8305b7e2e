#include "server/TrackFile.h"

#include <cstring>
#include <fstream>

namespace zentari::server {
namespace {

constexpr std::int32_t kMagic = -11;
constexpr std::int32_t kVersion = -1;
constexpr std::int64_t kHeaderBytes = 20;
constexpr std::int64_t kCellBytes = 16;

std::int32_t Int32At(const unsigned char* bytes) {
  const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                             std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::optional<TrackFile> ReadTrackFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "the track file \"" + path + "\" cannot be opened";
    return std::nullopt;
  }
  const std::int64_t size = static_cast<std::int64_t>(in.tellg());
  if (size < kHeaderBytes) {
    error = "the track file \"" + path + "\" is damaged: shorter than its header";
    return std::nullopt;
  }
  in.seekg(0);
  unsigned char header[kHeaderBytes];
  in.read(reinterpret_cast<char*>(header), kHeaderBytes);
  TrackFile file;
  file.first = Int32At(header + 8);
  file.end = Int32At(header + 12);
  file.points = Int32At(header + 16);
  if (!in || Int32At(header) != kMagic || Int32At(header + 4) != kVersion) {
    error = "the track file \"" + path + "\" is damaged: not a TRK header";
    return std::nullopt;
  }
  if (file.first > file.end || file.points < 0) {
    error = "the track file \"" + path + "\" is damaged: bad frame range or point count";
    return std::nullopt;
  }
  const std::int64_t cells = file.frames() * file.points;  // both below 2^32: no overflow
  if (size != kHeaderBytes + cells * kCellBytes) {
    error = "the track file \"" + path + "\" is damaged: its size does not match its header";
    return std::nullopt;
  }
  file.cells.resize(static_cast<std::size_t>(cells));
  std::vector<unsigned char> body(static_cast<std::size_t>(cells * kCellBytes));
  in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
  if (!in) {
    error = "the track file \"" + path + "\" could not be read";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < file.cells.size(); ++i) {
    const unsigned char* record = body.data() + i * kCellBytes;
    std::memcpy(&file.cells[i].x, record, 4);
    std::memcpy(&file.cells[i].y, record + 4, 4);
    file.cells[i].status = Int32At(record + 8);
    file.cells[i].fourth = Int32At(record + 12);
  }
  return file;
}

}  // namespace zentari::server
