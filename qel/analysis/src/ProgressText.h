#pragma once
// The running job's one-line progress: the percentage and frame, alternating
// (about 6 s, then 3 s) with the time remaining once more than three frames
// are done.

#include <cstdint>
#include <string_view>


namespace qel::analysis {

inline constexpr std::string_view kFrameOfFrameKey =
    "$$$/qel/analysis/progress/frame_of_frame=%d%% (frame %d%s of %d)";
inline constexpr std::string_view kTimeRemainingMinuteKey =
    "$$$/qel/analysis/progress/time_remaining_minute=Time remaining: %d minute";
inline constexpr std::string_view kTimeRemainingMinutesKey =
    "$$$/qel/analysis/progress/time_remaining_minutes=Time remaining: %d minutes";
inline constexpr std::string_view kTimeRemainingSecondsKey =
    "$$$/qel/analysis/progress/time_remaining_seconds=Time remaining: %d seconds";

// What the progress line shows: the frame text (percent, current, suffix,
// count) or a time text (its key and one value).
struct ProgressChoice {
  std::string_view key = kFrameOfFrameKey;
  std::int32_t value = 0;  // minutes or seconds of a time text
  std::int32_t percent = 0;
  std::int32_t current = 0;
  std::int32_t count = 0;
  const char* field_suffix = "";  // "U" upper field, "L" lower field

  bool IsFrameText() const { return key == kFrameOfFrameKey; }
};

}  // namespace qel::analysis
