/*
 * Converts track tables to and from the TRK byte layout, in memory or on disk. CheckHeader holds
 * the rule that ties frame range, slot count and byte length together: both readers reach it
 * through ReadHeader, and WriteFile applies it before it opens its target. Decode works on bytes
 * already in memory, while ReadFile validates the header against the open file's size before it
 * allocates and reads the records. A failed read comes back as a kind and a text, which Describe
 * joins into a sentence; WriteFile answers only true or false.
 */
#include "server/TrkCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace zentari::trk {
namespace {

// Shifting puts the low byte first whatever the host's byte order: -11 goes out as F5 FF FF FF.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }

// Each byte is widened to 32 unsigned bits before its shift; left as a byte it would promote to
// signed int, and a high p[3] would shift into the sign bit.
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

// Needs 16 readable bytes at `p`. The floats are taken bit for bit and the status is not checked
// against the known values.
Cell CellFrom(const std::uint8_t* p) {
  Cell c;
  c.x = std::bit_cast<float>(GetU32(p));
  c.y = std::bit_cast<float>(GetU32(p + 4));
  c.status = GetI32(p + 8);
  c.fourth = GetI32(p + 12);
  return c;
}

// `cells` stays 0 until CheckHeader has accepted the other three, so callers may size their
// allocations by it.
struct Header {
  std::int32_t first = 0, end = 0, points = 0;
  std::uint64_t cells = 0;
};

// Checks the 20 header bytes (when there are that many) against the file's
// byte count; fills `out` when they are sound.
std::string ReadHeader(const std::uint8_t* bytes, std::uint64_t total_bytes, Header& out) {
  // Must come before any byte is looked at: Decode may hand over fewer than 20, and ReadFile
  // leaves its buffer zeroed for a short file.
  if (total_bytes < kHeaderBytes) return "shorter than the 20-byte header";
  if (GetI32(bytes) != kMagic || GetI32(bytes + 4) != kVersion) return "not a TRK header";
  out.first = GetI32(bytes + 8);
  out.end = GetI32(bytes + 12);
  out.points = GetI32(bytes + 16);
  std::string problem = CheckHeader(out.first, out.end, out.points, total_bytes);
  if (problem.empty()) out.cells = static_cast<std::uint64_t>(out.points) * static_cast<std::uint64_t>(
                                                                                 std::int64_t{out.end} - out.first);
  return problem;
}

ReadResult Refused(Failure failure, std::string error) {
  ReadResult result;
  result.failure = failure;
  result.error = std::move(error);
  return result;
}

// Worded to follow "is" in Describe, as in: the track file "a" is a directory, not a track file.
std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Reads exactly `size` bytes; false on an error or an early end.
bool ReadAll(int fd, std::uint8_t* out, std::size_t size) {
  // read may deliver less than was asked for, so the loop goes on from where it stopped. A size of
  // 0 succeeds without a call, as for a table without cells.
  while (size > 0) {
    const ssize_t got = ::read(fd, out, size);
    // A signal arrived before any data did; nothing was consumed, so the same read is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Sole owner of one descriptor. Copies are deleted because two owners would close the same number
// twice, and by then it could belong to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // False when closing reports an error: written bytes may not have reached the file.
  bool Close() {
    // Cleared before closing, so the destructor does nothing after an explicit Close, even one
    // that failed.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

// The order of the tests matters: the size test keeps the later subtraction of the header from
// wrapping, and the sign tests make the casts to unsigned exact.
std::string CheckHeader(std::int32_t first, std::int32_t end, std::int32_t points, std::uint64_t total_bytes) {
  if (total_bytes < kHeaderBytes) return "shorter than the 20-byte header";
  if (first > end) return "first frame after end frame";
  if (points < 0) return "negative points per frame";
  // Widened first, since the distance between two int32 values can reach 2^32 - 1.
  const std::int64_t frames = std::int64_t{end} - first;
  if (frames > std::numeric_limits<std::int32_t>::max()) return "more frames than a frame count holds";
  if (points == 0 && frames > kMaxFramesWithoutPoints) return "more frames than a table without points may hold";
  // Below 2^31 points times below 2^31 frames stays below 2^62: no overflow,
  // and the body is compared in records, never multiplied up into bytes.
  const std::uint64_t cells = static_cast<std::uint64_t>(points) * static_cast<std::uint64_t>(frames);
  // Two points over frames 5 to 8 make 6 cells, so the body must be 96 bytes and the file 116. A
  // body of 90 holds 5 whole records and is called truncated; one of 100 holds 6 and a remainder,
  // and is called oversized.
  const std::uint64_t body = total_bytes - kHeaderBytes;
  if (body % kRecordBytes != 0 || body / kRecordBytes != cells)
    return body / kRecordBytes < cells ? "truncated: fewer records than the header announces"
                                       : "oversized: more bytes than the header announces";
  return {};
}

std::string Describe(const std::string& path, const ReadResult& read) {
  const std::string name = "the track file \"" + path + "\"";
  switch (read.failure) {
    case Failure::kCannotOpen:
      return name + " cannot be opened: " + read.error;
    case Failure::kNotARegularFile:
      return name + " is " + read.error;
    case Failure::kDamaged:
      return name + " is damaged: " + read.error;
    case Failure::kReadFailed:
    case Failure::kNone:
      break;
  }
  return name + " could not be read: " + read.error;
}

// Copies the header fields and the cells as they stand, without comparing them; WriteFile does
// that beforehand.
std::vector<std::uint8_t> Encode(const Table& table) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + kRecordBytes * table.cells.size());
  PutI32(out, kMagic);
  PutI32(out, kVersion);
  PutI32(out, table.first_frame);
  PutI32(out, table.end_frame);
  PutI32(out, table.points);
  for (const Cell& c : table.cells) {
    PutU32(out, std::bit_cast<std::uint32_t>(c.x));
    PutU32(out, std::bit_cast<std::uint32_t>(c.y));
    PutI32(out, c.status);
    PutI32(out, c.fourth);
  }
  return out;
}

ReadResult Decode(std::span<const std::uint8_t> bytes) {
  Header h;
  std::string problem = ReadHeader(bytes.data(), bytes.size(), h);
  if (!problem.empty()) return Refused(Failure::kDamaged, std::move(problem));
  ReadResult result;
  result.table.first_frame = h.first;
  result.table.end_frame = h.end;
  result.table.points = h.points;
  result.table.cells.resize(h.cells);
  for (std::uint64_t i = 0; i < h.cells; ++i)
    result.table.cells[i] = CellFrom(bytes.data() + kHeaderBytes + kRecordBytes * i);
  result.ok = true;
  return result;
}

ReadResult ReadFile(const std::string& path) {
  // Looked at before it is opened: opening a FIFO for reading waits for a
  // writer, and opening a device may do something.
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &info) != 0) return Refused(Failure::kCannotOpen, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refused(Failure::kNotARegularFile, Kind(info.st_mode) + ", not a track file");
  // Non-blocking, and checked again once open, in case the name was
  // replaced in between.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Refused(Failure::kCannotOpen, std::strerror(errno));
  // Overwrites `info` with the state of the file actually opened, so the size used below belongs
  // to this descriptor and not to the name.
  if (::fstat(fd.get(), &info) != 0) return Refused(Failure::kReadFailed, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refused(Failure::kNotARegularFile, Kind(info.st_mode) + ", not a track file");
  const auto size = static_cast<std::uint64_t>(info.st_size);

  std::uint8_t header[kHeaderBytes] = {};
  // A file that is too short skips the read, so ReadHeader reports it as damaged and not as a read
  // failure.
  if (size >= kHeaderBytes && !ReadAll(fd.get(), header, kHeaderBytes))
    return Refused(Failure::kReadFailed, "the header could not be read");
  Header h;
  std::string problem = ReadHeader(header, size, h);
  if (!problem.empty()) return Refused(Failure::kDamaged, std::move(problem));
  // The size matched the header, so this allocation is no larger than the file.
  std::vector<std::uint8_t> body(kRecordBytes * h.cells);
  // Continues at byte 20, where the header read left the file position; `body` therefore holds
  // records only, with no header offset to add below.
  if (!ReadAll(fd.get(), body.data(), body.size()))
    return Refused(Failure::kReadFailed, "the records could not be read (the file changed while it was read?)");
  ReadResult result;
  result.table.first_frame = h.first;
  result.table.end_frame = h.end;
  result.table.points = h.points;
  result.table.cells.resize(h.cells);
  for (std::uint64_t i = 0; i < h.cells; ++i) result.table.cells[i] = CellFrom(body.data() + kRecordBytes * i);
  result.ok = true;
  return result;
}

bool WriteFile(const std::string& path, const Table& table) {
  // Refuse what ReadFile would refuse, so a written file always reads back.
  const std::uint64_t size = kHeaderBytes + kRecordBytes * static_cast<std::uint64_t>(table.cells.size());
  // The size is computed from the cells present, so this also refuses a table whose cell count is
  // not points times frames.
  if (!CheckHeader(table.first_frame, table.end_frame, table.points, size).empty()) return false;
  const std::vector<std::uint8_t> bytes = Encode(table);
  // Opening already empties an existing file, which is why the table is checked and encoded first.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  // Closed by hand because the destructor would drop an error reported only at close.
  return fd.Close();
}

}  // namespace zentari::trk
