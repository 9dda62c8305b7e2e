/*
 * Turns a saved effect into one block of bytes and back. Writing collects the whole file in memory
 * and hands it over in a single call. Reading takes the fields from a stream in the same order,
 * checks counts and sizes as it meets them, and fills a local result that reaches the caller only
 * after the whole file has been accepted.
 */
#include "host/SavedEffect.h"

#include <bit>
#include <cstring>
#include <fstream>

#include "lumora/host/FileReplace.h"

namespace lumora::driver {
namespace {

static_assert(std::endian::native == std::endian::little, "the file is written as the machine holds it");

constexpr char kMagic[8] = {'L', 'H', 'E', 'F', 'F', 'E', 'C', 'T'};
constexpr uint32_t kFormat = 1;
// Far beyond any effect's state; a larger size is a damaged file.
constexpr uint64_t kLargestBlock = uint64_t{1} << 34;
constexpr uint32_t kMostEntries = 1u << 16;

// The file's bytes, built whole before anything is written.
class Writer {
 public:
  // Copies the value's own bytes, so T must be trivially copyable and its size in memory is its
  // size in the file. Changing the type of a saved field therefore changes the format.
  template <class T>
  void Put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutBytes(const std::vector<uint8_t>& bytes) {
    Put<uint64_t>(bytes.size());
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::ifstream& in) : in_(in) {}
  template <class T>
  bool Get(T& value) {
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(&value), sizeof value));
  }
  bool GetBytes(std::vector<uint8_t>& bytes) {
    uint64_t size = 0;
    // The limit is tested before the resize, so a damaged size such as 2^60 is refused without
    // asking for the memory.
    if (!Get(size) || size > kLargestBlock) return false;
    bytes.resize(static_cast<size_t>(size));
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
  }

 private:
  std::ifstream& in_;
};

}  // namespace

std::string WriteSavedEffect(const SavedEffect& effect, const std::string& path) {
  Writer w;
  // Passed as an array, so exactly 8 characters go in, with no terminator.
  w.Put(kMagic);
  w.Put(kFormat);
  w.Put(static_cast<uint32_t>(effect.values.size()));
  for (const auto& v : effect.values) {
    w.Put(v.index);
    w.Put(v.type);
    w.Put(v.value);
  }
  w.Put(static_cast<uint32_t>(effect.arbitrary.size()));
  for (const auto& [index, bytes] : effect.arbitrary) {
    w.Put(index);
    w.PutBytes(bytes);
  }
  w.PutBytes(effect.sequence_data);
  return host::ReplaceFile(path, w.Bytes());
}

std::string ReadSavedEffect(const std::string& path, SavedEffect& effect) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  const std::string damaged = path + " is not a saved effect, or it is damaged";
  Reader r(in);
  char magic[sizeof kMagic] = {};
  uint32_t format = 0;
  if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !r.Get(format) ||
      format != kFormat) {
    return damaged;
  }
  SavedEffect read;
  uint32_t count = 0;
  if (!r.Get(count) || count > kMostEntries) return damaged;
  read.values.resize(count);
  for (auto& v : read.values) {
    if (!r.Get(v.index) || !r.Get(v.type) || !r.Get(v.value)) return damaged;
  }
  if (!r.Get(count) || count > kMostEntries) return damaged;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t index = 0;
    // operator[] makes the entry; an index that occurs twice keeps the bytes read last.
    if (!r.Get(index) || !r.GetBytes(read.arbitrary[index])) return damaged;
  }
  if (!r.GetBytes(read.sequence_data)) return damaged;
  // Bytes left over after the last block also mean damage.
  if (in.peek() != std::ifstream::traits_type::eof()) return damaged;
  // Every failure returns before this, so the caller's effect is then unchanged.
  effect = std::move(read);
  return "";
}

}  // namespace lumora::driver
