#include "lumora/footage/TemporaryProject.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lumora::footage {
namespace {

constexpr const char* kFormat = "lumora temporary project";
constexpr int kVersion = 1;

// The integer member `key`, when it is one and lies in [least, most].
std::optional<std::int64_t> Integer(const nlohmann::json& object, const char* key, std::int64_t least,
                                    std::int64_t most) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(most)) return std::nullopt;
  const std::int64_t value = found->get<std::int64_t>();
  if (value < least || value > most) return std::nullopt;
  return value;
}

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
  return json.dump(1) + "\n";
}

std::optional<TemporaryProject> ReadTemporaryProject(std::string_view text, std::string& error) {
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  const auto format = json.find("format");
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
  const auto value = Integer(*duration, "value", 1, kInt64Max), scale = Integer(*duration, "scale", 1, kInt64Max);
  if (!value || !scale) return bad("frame_duration");
  const auto first = Integer(json, "first_frame", -kInt64Max, kInt64Max);
  if (!first) return bad("first_frame");
  const auto count = Integer(json, "frame_count", 0, kInt32Max);
  if (!count) return bad("frame_count");
  const auto field = Integer(json, "field_type", 0, 2);
  if (!field) return bad("field_type");
  p.width = static_cast<std::int32_t>(*width);
  p.height = static_cast<std::int32_t>(*height);
  p.pixel_aspect_num = static_cast<std::int32_t>(*num);
  p.pixel_aspect_den = static_cast<std::int32_t>(*den);
  p.frame_duration = boost::rational<std::int64_t>(*value, *scale);
  p.first_frame = *first;
  p.frame_count = static_cast<std::int32_t>(*count);
  p.field_type = static_cast<std::int32_t>(*field);
  return p;
}

std::optional<TemporaryProject> ReadTemporaryProjectFile(const std::string& path, std::string& error) {
  const std::string name = "the temporary project \"" + path + "\"";
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = name + " does not exist";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = name + " is not a regular file";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxTemporaryProjectBytes) {
    error = name + (ec ? " cannot be read" : " is too large to be a project");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    error = name + " cannot be read";
    return std::nullopt;
  }
  std::string why;
  auto project = ReadTemporaryProject(text.str(), why);
  if (!project) error = name + " is malformed: " + why;
  return project;
}

}  // namespace lumora::footage
