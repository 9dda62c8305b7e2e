#pragma once
// Typed values on byte streams, all little-endian: int32, uint32 and uint64 in
// their width, double as its IEEE 754 bits, bool as one byte 0/1, tribool as
// one byte 0 false, 1 true, 2 indeterminate, and a UTF-16 string as a uint32
// count of code units followed by the units.
//
// A read that runs out of data leaves the stream's failure latched and the
// value undefined but harmless (bytes past the end read as 0xFF; a string
// keeps the units that were there).

#include "teskcore/filesupport/ByteStream.h"

#include <boost/logic/tribool.hpp>

#include <cstdint>
#include <string>

namespace teskcore::filesupport {

OByteStream& operator<<(OByteStream& stream, std::int32_t value);
OByteStream& operator<<(OByteStream& stream, std::uint32_t value);
OByteStream& operator<<(OByteStream& stream, std::uint64_t value);
OByteStream& operator<<(OByteStream& stream, double value);
OByteStream& operator<<(OByteStream& stream, bool value);
OByteStream& operator<<(OByteStream& stream, boost::logic::tribool value);
OByteStream& operator<<(OByteStream& stream, boost::logic::indeterminate_keyword_t);
OByteStream& operator<<(OByteStream& stream, const std::u16string& value);
// A pointer would otherwise be written as a bool.
template <class T>
OByteStream& operator<<(OByteStream& stream, const T* pointer) = delete;

IByteStream& operator>>(IByteStream& stream, std::int32_t& value);
IByteStream& operator>>(IByteStream& stream, std::uint32_t& value);
IByteStream& operator>>(IByteStream& stream, std::uint64_t& value);
IByteStream& operator>>(IByteStream& stream, double& value);
// Any non-zero byte reads as true.
IByteStream& operator>>(IByteStream& stream, bool& value);
// A byte other than 0 and 1 reads as indeterminate.
IByteStream& operator>>(IByteStream& stream, boost::logic::tribool& value);
IByteStream& operator>>(IByteStream& stream, std::u16string& value);

}  // namespace teskcore::filesupport
