// The zip streams as plain byte-at-a-time code, one-byte buffers on both
// sides, for the product streams to be compared with: the deflating side
// exactly as described, the inflating side taking a source byte only when
// inflate asks for one and never past the source's end, handing out a byte
// inflate produced even when the same call ran into an error, latching
// Failed() at the first 255 of an end or an error, and answering AtEnd with
// the stream's own end once a read or AtEnd has run into it.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "teskcore/filesupport/ByteStream.h"

namespace vistrel::support {

class ReferenceOZipStream final : public teskcore::filesupport::OByteStream {
 public:
  ReferenceOZipStream(teskcore::filesupport::OByteStream& target, int level);
  ~ReferenceOZipStream() override;
  int PutByte(std::uint8_t byte) override;
  int Finish() override;

 private:
  teskcore::filesupport::OByteStream& target_;
  z_stream z_{};
  Bytef in_ = 0;
  Bytef out_ = 0;
};

class ReferenceIZipStream final : public teskcore::filesupport::IByteStream {
 public:
  explicit ReferenceIZipStream(teskcore::filesupport::IByteStream& source);
  ~ReferenceIZipStream() override;
  std::uint8_t GetByte() override;
  bool AtEnd() override;

 private:
  bool Produce(Bytef& byte);

  teskcore::filesupport::IByteStream& source_;
  z_stream z_{};
  Bytef in_ = 0;
  Bytef lookahead_ = 0;
  bool has_lookahead_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool end_seen_ = false;
};

}  // namespace vistrel::support
