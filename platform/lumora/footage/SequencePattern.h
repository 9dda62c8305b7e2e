#pragma once
// Image sequences named by a printf pattern: "shot/frame_%04d.png".

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::footage {

struct SequencePattern {
  std::string prefix;  // the path before the conversion
  std::string suffix;  // and after it
  int width = 0;       // %0Nd pads to N digits; %d does not pad

  // The file name of frame `index`.
  std::string Name(std::int64_t index) const;

  // A pattern with exactly one %d or %0Nd conversion (N from 1 to 9) and no
  // other '%'; nullopt for anything else, such as a plain file name.
  static std::optional<SequencePattern> Parse(const std::string& text);
};

// The frames of a sequence on disk: the lowest index whose file exists and
// how many consecutive indices from it exist.
struct SequenceExtent {
  std::int64_t first_index = 0;
  std::int64_t frames = 0;  // 0 when no file of the pattern exists
};
SequenceExtent FindSequence(const SequencePattern& pattern);

}  // namespace lumora::footage
