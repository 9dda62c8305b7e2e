/*
 * Converts between frame numbers and the file names of a sequence, and finds which numbers exist
 * on disk. Parse splits a path around its conversion, Name joins the halves around a number, and
 * FindSequence lists the folder and uses Name to decide which files belong.
 */
#include "lumora/footage/SequencePattern.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace lumora::footage {

std::string SequencePattern::Name(std::int64_t index) const {
  std::string digits = std::to_string(index < 0 ? -index : index);
  // The width is a minimum: with 4, 7 becomes "0007" and 12345 stays whole.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return prefix + (index < 0 ? "-" : "") + digits + suffix;
}

std::optional<SequencePattern> SequencePattern::Parse(const std::string& text) {
  const std::size_t percent = text.find('%');
  if (percent == std::string::npos || text.find('%', percent + 1) != std::string::npos) return std::nullopt;
  SequencePattern pattern;
  pattern.prefix = text.substr(0, percent);
  std::size_t at = percent + 1;
  if (at < text.size() && text[at] == '0') {
    ++at;
    // The width is one digit: "%0d" is refused here, and "%012d" below, where the '2' stands in
    // place of the 'd'.
    if (at >= text.size() || text[at] < '1' || text[at] > '9') return std::nullopt;
    pattern.width = text[at] - '0';
    ++at;
  }
  if (at >= text.size() || text[at] != 'd') return std::nullopt;
  pattern.suffix = text.substr(at + 1);
  return pattern;
}

SequenceExtent FindSequence(const SequencePattern& pattern) {
  // The conversion stands in the file name, not in a folder above it.
  if (pattern.suffix.find('/') != std::string::npos) return {};
  const std::size_t slash = pattern.prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.prefix.substr(0, slash);
  const std::string name_prefix = slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
  std::set<std::int64_t> indices;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The size test demands at least one character between prefix and suffix, and keeps the two
    // from matching overlapping parts of a short name.
    if (name.size() <= name_prefix.size() + pattern.suffix.size() || name.compare(0, name_prefix.size(), name_prefix) != 0 ||
        name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
      continue;
    const std::string digits = name.substr(name_prefix.size(), name.size() - name_prefix.size() - pattern.suffix.size());
    // Twelve digits fit easily in 64 bits, so strtoll cannot overflow.
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::int64_t index = std::strtoll(digits.c_str(), nullptr, 10);
    // Only names the pattern itself writes: "frame_0012" for %04d, not "frame_012".
    SequencePattern bare = pattern;
    bare.prefix.clear();
    bare.suffix.clear();
    // With %d, "007" reads as 7 and is written back as "7", so it is passed over. This also means
    // no two names share an index.
    if (bare.Name(index) != digits) continue;
    std::error_code file_ec;
    if (it->is_regular_file(file_ec)) indices.insert(index);
  }
  if (indices.empty()) return {};
  SequenceExtent extent;
  extent.first_index = *indices.begin();
  extent.frames = *indices.rbegin() - extent.first_index + 1;
  // Files 3, 4, 6 and 9 give a span of 7 with 3 missing.
  extent.missing = extent.frames - static_cast<std::int64_t>(indices.size());
  if (extent.missing > 0) {
    std::int64_t expected = extent.first_index;
    // Needs no end test, because a hole is known to exist: for 3, 4, 6, 9 it stops at 6 with 5
    // expected.
    for (auto it = indices.begin(); *it == expected; ++it) ++expected;
    extent.first_missing = expected;
  }
  return extent;
}

}  // namespace lumora::footage
