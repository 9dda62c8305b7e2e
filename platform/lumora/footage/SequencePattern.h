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

// The frames of a sequence on disk: from the lowest index whose file exists
// to the highest, and the indices between them that have no file.
struct SequenceExtent {
  std::int64_t first_index = 0;
  std::int64_t frames = 0;   // last - first + 1; 0 when no file of the pattern exists
  std::int64_t missing = 0;  // indices in the span without a file
  std::int64_t first_missing = 0;  // the lowest of them, when there are any
};
SequenceExtent FindSequence(const SequencePattern& pattern);

}  // namespace lumora::footage
