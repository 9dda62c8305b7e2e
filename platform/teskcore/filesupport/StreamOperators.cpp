#include "teskcore/filesupport/StreamOperators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace teskcore::filesupport {
namespace {

template <class Unsigned>
void PutLittleEndian(OByteStream& stream, Unsigned value) {
  std::array<std::uint8_t, sizeof(Unsigned)> bytes;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  stream.WriteBlock(bytes.data(), bytes.size());
}

template <class Unsigned>
Unsigned GetLittleEndian(IByteStream& stream) {
  std::array<std::uint8_t, sizeof(Unsigned)> bytes;
  stream.ReadBlock(bytes.data(), bytes.size());
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    value |= static_cast<Unsigned>(bytes[i]) << (8 * i);
  }
  return value;
}

// A damaged count must not make us allocate gigabytes up front: units are
// read in pieces and the string grows only with what actually arrives.
constexpr std::size_t kUnitsPerPiece = 4096;

}  // namespace

OByteStream& operator<<(OByteStream& stream, std::int32_t value) {
  PutLittleEndian(stream, static_cast<std::uint32_t>(value));
  return stream;
}

OByteStream& operator<<(OByteStream& stream, std::uint32_t value) {
  PutLittleEndian(stream, value);
  return stream;
}

OByteStream& operator<<(OByteStream& stream, std::uint64_t value) {
  PutLittleEndian(stream, value);
  return stream;
}

OByteStream& operator<<(OByteStream& stream, double value) {
  PutLittleEndian(stream, std::bit_cast<std::uint64_t>(value));
  return stream;
}

OByteStream& operator<<(OByteStream& stream, bool value) {
  stream.PutByte(value ? 1 : 0);
  return stream;
}

OByteStream& operator<<(OByteStream& stream, boost::logic::tribool value) {
  stream.PutByte(boost::logic::indeterminate(value) ? 2 : value ? 1 : 0);
  return stream;
}

OByteStream& operator<<(OByteStream& stream, boost::logic::indeterminate_keyword_t) {
  return stream << boost::logic::tribool(boost::logic::indeterminate);
}

OByteStream& operator<<(OByteStream& stream, const std::u16string& value) {
  PutLittleEndian(stream, static_cast<std::uint32_t>(value.size()));
  for (const char16_t unit : value) PutLittleEndian(stream, static_cast<std::uint16_t>(unit));
  return stream;
}

IByteStream& operator>>(IByteStream& stream, std::int32_t& value) {
  value = static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(stream));
  return stream;
}

IByteStream& operator>>(IByteStream& stream, std::uint32_t& value) {
  value = GetLittleEndian<std::uint32_t>(stream);
  return stream;
}

IByteStream& operator>>(IByteStream& stream, std::uint64_t& value) {
  value = GetLittleEndian<std::uint64_t>(stream);
  return stream;
}

IByteStream& operator>>(IByteStream& stream, double& value) {
  value = std::bit_cast<double>(GetLittleEndian<std::uint64_t>(stream));
  return stream;
}

IByteStream& operator>>(IByteStream& stream, bool& value) {
  value = stream.GetByte() != 0;
  return stream;
}

IByteStream& operator>>(IByteStream& stream, boost::logic::tribool& value) {
  switch (stream.GetByte()) {
    case 0:
      value = false;
      break;
    case 1:
      value = true;
      break;
    default:
      value = boost::logic::indeterminate;
      break;
  }
  return stream;
}

IByteStream& operator>>(IByteStream& stream, std::u16string& value) {
  value.clear();
  std::uint32_t count = GetLittleEndian<std::uint32_t>(stream);
  if (stream.Failed()) return stream;
  std::array<std::uint8_t, 2 * kUnitsPerPiece> piece;
  while (count > 0) {
    const std::size_t units = std::min<std::size_t>(count, kUnitsPerPiece);
    const std::size_t read = stream.ReadBlock(piece.data(), 2 * units);
    for (std::size_t i = 0; i + 1 < read; i += 2) {
      value.push_back(static_cast<char16_t>(piece[i] | (piece[i + 1] << 8)));
    }
    if (read < 2 * units) break;
    count -= static_cast<std::uint32_t>(units);
  }
  return stream;
}

}  // namespace teskcore::filesupport
