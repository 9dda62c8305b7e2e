// The temporary project reader on any bytes, as the analysis server meets a
// project file a client names: it never throws; a project it accepts holds
// checked values, writes out and reads back the same, and its footage, when
// an image sequence's pattern, names files made of the pattern's own parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lumora/footage/SequencePattern.h"
#include "lumora/footage/TemporaryProject.h"
#include "tests/fuzz/fuzz_check.h"

namespace footage = lumora::footage;

namespace {

bool Same(const footage::TemporaryProject& a, const footage::TemporaryProject& b) {
  return a.footage == b.footage && a.width == b.width && a.height == b.height &&
         a.pixel_aspect_num == b.pixel_aspect_num && a.pixel_aspect_den == b.pixel_aspect_den &&
         a.frame_duration == b.frame_duration && a.first_frame == b.first_frame &&
         a.frame_count == b.frame_count && a.field_type == b.field_type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto project = footage::ReadTemporaryProject(text, error);
  if (!project) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(project->width >= 0 && project->height >= 0 && project->frame_count >= 0);
  FUZZ_CHECK(project->pixel_aspect_num > 0 && project->pixel_aspect_den > 0);
  FUZZ_CHECK(project->frame_duration > 0);
  FUZZ_CHECK(project->field_type >= 0 && project->field_type <= 2);

  std::string again_error;
  const auto again = footage::ReadTemporaryProject(footage::WriteTemporaryProject(*project), again_error);
  FUZZ_CHECK(again && Same(*again, *project));

  if (const auto pattern = footage::SequencePattern::Parse(project->footage)) {
    for (const std::int64_t index : {project->first_frame, std::int64_t{0}, std::int64_t{-1}}) {
      const std::string name = pattern->Name(index);
      FUZZ_CHECK(name.size() >= pattern->prefix.size() + pattern->suffix.size() + static_cast<std::size_t>(pattern->width));
      FUZZ_CHECK(name.compare(0, pattern->prefix.size(), pattern->prefix) == 0);
      FUZZ_CHECK(name.compare(name.size() - pattern->suffix.size(), pattern->suffix.size(), pattern->suffix) == 0);
      // A name holds no conversion of its own.
      FUZZ_CHECK(!footage::SequencePattern::Parse(name));
    }
  }
  return 0;
}
