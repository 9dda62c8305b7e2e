/*
 * Turns a project record into JSON text and back, and loads one from disk.
 * ReadTemporaryProjectFile vets the file and reads its bytes, then hands them to
 * ReadTemporaryProject, which returns a record only once each member has passed its check. That
 * function's errors are short reasons, which the file reader completes with the path. Writing
 * checks nothing, so a record with values out of range is written but refused when read back.
 */
#include "lumora/footage/TemporaryProject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumora::footage {
namespace {

constexpr const char* kFormat = "lumora temporary project";
// Written and compared on reading, so a change makes existing files unreadable; the error text in
// ReadTemporaryProject spells the number out and has to follow.
constexpr int kVersion = 1;

// The integer member `key`, when it is one and lies in [least, most].
std::optional<std::int64_t> Integer(const nlohmann::json& object, const char* key, std::int64_t least,
                                    std::int64_t most) {
  const auto found = object.find(key);
  // A number written as 25.0 is a float to the parser and is refused.
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // Compared unsigned first, because 18446744073709551615 would turn into -1 in the signed read
  // below and could pass as a first_frame. The cast relies on `most` not being negative.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(most)) return std::nullopt;
  const std::int64_t value = found->get<std::int64_t>();
  if (value < least || value > most) return std::nullopt;
  return value;
}

// Closes the descriptor on each return path. A copy would close it a second time, so it stays a
// single local.
struct Descriptor {
  int fd;
  ~Descriptor() { close(fd); }
};

}  // namespace

std::string WriteTemporaryProject(const TemporaryProject& p) {
  const nlohmann::json json = {
      {"format", kFormat},
      {"version", kVersion},
      {"footage", p.footage},
      {"width", p.width},
      {"height", p.height},
      {"pixel_aspect", {{"num", p.pixel_aspect_num}, {"den", p.pixel_aspect_den}}},
      {"frame_duration", {{"value", p.frame_duration.numerator()}, {"scale", p.frame_duration.denominator()}}},
      {"first_frame", p.first_frame},
      {"frame_count", p.frame_count},
      {"field_type", p.field_type},
  };
  // dump throws on a string that is not valid UTF-8, so the footage path has to be UTF-8.
  return json.dump(1) + "\n";
}

std::optional<TemporaryProject> ReadTemporaryProject(std::string_view text, std::string& error) {
  // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  const auto format = json.find("format");
  // Integer gives nullopt for a version that is absent or different, and an empty optional is
  // unequal to any number, so one comparison covers both cases.
  if (format == json.end() || !format->is_string() || format->get<std::string>() != kFormat ||
      Integer(json, "version", kVersion, kVersion) != kVersion) {
    error = "not a temporary project of version 1";
    return std::nullopt;
  }
  const auto bad = [&error](const char* member) {
    error = std::string("bad or missing \"") + member + "\"";
    return std::nullopt;
  };
  constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
  TemporaryProject p;
  const auto footage = json.find("footage");
  if (footage == json.end() || !footage->is_string()) return bad("footage");
  p.footage = footage->get<std::string>();
  const auto width = Integer(json, "width", 0, kInt32Max);
  if (!width) return bad("width");
  const auto height = Integer(json, "height", 0, kInt32Max);
  if (!height) return bad("height");
  const auto aspect = json.find("pixel_aspect");
  if (aspect == json.end() || !aspect->is_object()) return bad("pixel_aspect");
  const auto num = Integer(*aspect, "num", 1, kInt32Max), den = Integer(*aspect, "den", 1, kInt32Max);
  if (!num || !den) return bad("pixel_aspect");
  const auto duration = json.find("frame_duration");
  if (duration == json.end() || !duration->is_object()) return bad("frame_duration");
  // A scale of at least 1 also keeps the rational built below from throwing on a zero denominator.
  const auto value = Integer(*duration, "value", 1, kInt64Max), scale = Integer(*duration, "scale", 1, kInt64Max);
  if (!value || !scale) return bad("frame_duration");
  // The lower bound leaves out the smallest 64-bit value, whose negation would overflow;
  // SequencePattern::Name negates negative indices.
  const auto first = Integer(json, "first_frame", -kInt64Max, kInt64Max);
  if (!first) return bad("first_frame");
  const auto count = Integer(json, "frame_count", 0, kInt32Max);
  if (!count) return bad("frame_count");
  const auto field = Integer(json, "field_type", 0, 2);
  if (!field) return bad("field_type");
  // The ranges checked above make these narrowing casts lossless.
  p.width = static_cast<std::int32_t>(*width);
  p.height = static_cast<std::int32_t>(*height);
  p.pixel_aspect_num = static_cast<std::int32_t>(*num);
  p.pixel_aspect_den = static_cast<std::int32_t>(*den);
  // Stored in lowest terms: value 40 with scale 1000 becomes 1/25.
  p.frame_duration = boost::rational<std::int64_t>(*value, *scale);
  p.first_frame = *first;
  p.frame_count = static_cast<std::int32_t>(*count);
  p.field_type = static_cast<std::int32_t>(*field);
  return p;
}

std::optional<TemporaryProject> ReadTemporaryProjectFile(const std::string& path, std::string& error) {
  const std::string name = "the temporary project \"" + path + "\"";
  const auto fail = [&](const std::string& why) {
    error = name + why;
    return std::nullopt;
  };
  // Looked at before it is opened, since opening a device may do something;
  // then one descriptor from the check to the last byte, so what is read is
  // the file looked at, not one put in its place.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return fail(" does not exist");
    return fail(std::string(" cannot be read: ") + std::strerror(errno));
  }
  if (S_ISLNK(status.st_mode)) return fail(" is a link, not a regular file");
  if (!S_ISREG(status.st_mode)) return fail(" is not a regular file");
  // O_NOFOLLOW fails with ELOOP if the last path component is now a link, O_NONBLOCK keeps a FIFO
  // from waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return fail(" does not exist");
    if (errno == ELOOP) return fail(" is a link, not a regular file");
    return fail(std::string(" cannot be read: ") + std::strerror(errno));
  }
  const Descriptor open_file{fd};
  // Overwrites the lstat result, so the type and size used from here on are those of the open
  // file.
  if (fstat(fd, &status) != 0) return fail(std::string(" cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return fail(" is not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxTemporaryProjectBytes) {
    return fail(" is too large to be a project");
  }
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t have = 0;
  // read may deliver less than asked or be interrupted by a signal, so it repeats until the buffer
  // is full or the file ends.
  while (have < text.size()) {
    const ssize_t n = read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string(" cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Cuts the zero bytes left over if the file shrank after fstat.
  text.resize(have);
  std::string why;
  auto project = ReadTemporaryProject(text, why);
  if (!project) return fail(" is malformed: " + why);
  return project;
}

}  // namespace lumora::footage
