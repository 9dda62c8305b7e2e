// The TRK codec on any bytes: a table it accepts holds exactly points x
// frames cells and encodes back to the same bytes; the file reader, given
// the same bytes as a file, agrees with the decoder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "server/TrkCodec.h"
#include "tests/fuzz/fuzz_check.h"

namespace trk = zentari::trk;

namespace {

// An anonymous in-memory file, named through /proc, so no disk is touched.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("trk-fuzz", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool Hold(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = write(fd_, data + written, size - written);
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    return true;
  }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const trk::ReadResult decoded = trk::Decode(std::span<const std::uint8_t>(data, size));
  if (decoded.ok) {
    const trk::Table& t = decoded.table;
    FUZZ_CHECK(t.points >= 0 && t.first_frame <= t.end_frame);
    FUZZ_CHECK(t.cells.size() == static_cast<std::uint64_t>(t.points) * static_cast<std::uint64_t>(t.frames()));
    const std::vector<std::uint8_t> encoded = trk::Encode(t);
    FUZZ_CHECK(encoded.size() == size && std::equal(encoded.begin(), encoded.end(), data));
  } else {
    FUZZ_CHECK(decoded.failure == trk::Failure::kDamaged && !decoded.error.empty());
    FUZZ_CHECK(decoded.table.cells.empty());
  }
  static MemoryFile file;
  if (file.Hold(data, size)) {
    const trk::ReadResult read = trk::ReadFile(file.Path());
    FUZZ_CHECK(read.ok == decoded.ok);
    FUZZ_CHECK(read.error == decoded.error);
    FUZZ_CHECK(read.table.cells.size() == decoded.table.cells.size());
  }
  return 0;
}
