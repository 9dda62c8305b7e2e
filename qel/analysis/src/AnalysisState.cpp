/*
 * Answers questions about the analysed footage, rewrites the track table when points are deleted
 * or restored, and picks the progress line of a running job. Deletion works on whole tracks: the
 * keys are first resolved to the starts of their tracks, then one pass down the rows rewrites the
 * statuses. The progress part is polled with the current time and keeps its display cycle and its
 * smallest estimate in the state between calls, measuring elapsed time from the stored start time.
 */
#include "qel/analysis/src/AnalysisState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/analysis/src/FrameRanges.h"
#include "qel/analysis/src/HugePageAdvice.h"
#include "qel/analysis/src/TrackStatus.h"
#include "teskcore/time/HighPrecisionTime.h"

namespace qel::analysis {
namespace {

using Cell = solvix::tracking::tracking_feature<float>;
using effect::TrackPointKey;

// Walks the merge of two ascending runs in ascending order (a key in both
// comes twice).
template <class Visit>
void ForEachKeyInOrder(std::span<const TrackPointKey> a, std::span<const TrackPointKey> b, Visit&& visit) {
  // On equal keys the one from `a` goes first: {1, 4} and {2, 4} are visited as 1, 2, 4, 4. Both
  // runs must be ascending, because the caller's row sweep cannot go back.
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() || j != b.end()) {
    if (j == b.end() || (i != a.end() && *i <= *j)) {
      visit(*i++);
    } else {
      visit(*j++);
    }
  }
}

// The status a cell takes in a track being deleted or restored.
inline std::int32_t RewrittenStatus(std::int32_t status, bool deleting) {
  // Statuses above kTrackStart also become kDeletedTrackStart, so a restore brings them back as
  // plain kTrackStart. Values that match no case pass through unchanged, which makes a repeated
  // deletion or restore harmless.
  if (deleting) {
    if (status == kTrackContinues) return kDeletedContinuation;
    return status >= kTrackStart ? kDeletedTrackStart : status;
  }
  if (status == kDeletedContinuation) return kTrackContinues;
  return status == kDeletedTrackStart ? kTrackStart : status;
}

// Rewrites one row in place; `deleting` carries each slot's flag from row to
// row, and the deleted starts are indexed from the row's first cell.
void RewriteRow(Cell* row, std::size_t slots, const std::vector<bool>& deleted_start, std::size_t first_index,
                std::vector<std::uint8_t>& deleting) {
  for (std::size_t s = 0; s < slots; ++s) {
    const std::int32_t status = row[s].status;
    // A live cell sets its slot's flag anew; other cells inherit the flag from the rows above.
    // Rows must therefore be passed from the top down with the same `deleting` vector.
    if (TrackingFeature::IsLive(status)) deleting[s] = deleted_start[first_index + s] ? 1 : 0;
    row[s].status = RewrittenStatus(status, deleting[s] != 0);
  }
}

}  // namespace

AnalysisState::AnalysisState(std::int32_t source_width, std::int32_t source_height,
                             std::int32_t pixel_aspect_numerator, std::uint32_t pixel_aspect_denominator)
    : source_width_(source_width),
      source_height_(source_height),
      pixel_aspect_numerator_(pixel_aspect_numerator),
      pixel_aspect_denominator_(pixel_aspect_denominator) {}

AnalysisState::~AnalysisState() = default;

void AnalysisState::MarkChanged() { change_identifier_ = teskcore::utility::Guid::CreateUnique(); }

bool AnalysisState::IsFrameAnalyzed(std::int32_t frame) const {
  if (features_.NumFrames == 0) return false;
  // Widened to 64 bits so that the subtraction cannot overflow. With StartFrame 10 and NumFrames
  // 5, frames 10 to 14 are analysed and 15 is not.
  const std::int64_t row = std::int64_t{frame} - features_.StartFrame;
  return row >= 0 && row < features_.NumFrames;
}

void AnalysisState::ClearFeatures(std::uint64_t feature_capacity) {
  feature_capacity_ = feature_capacity;
  features_ = AllFeatures{};
}

double AnalysisState::GetFrameRate() const {
  const RationalTime duration = GetSampleDuration(job_input_);
  if (duration.numerator() == 0) return 0.0;
  // The rate is the inverse of the sample duration: 1001/30000 s gives about 29.97.
  return static_cast<double>(duration.denominator()) / static_cast<double>(duration.numerator());
}

void AnalysisState::MarkStartTime() { start_time_ = teskcore::utility::HighPrecisionTime::GetCurrentTime(); }

void AnalysisState::MarkJobCreationTime() {
  job_creation_time_ = teskcore::utility::HighPrecisionTime::GetCurrentTime();
}

bool AnalysisState::CoversJobInput(const JobInputParameters& current) const {
  if (job_input_.FieldType == -1) return false;
  // The end may coincide with the analysed end. With 2 s to 12 s analysed, a range of 6 s from 4 s
  // is covered, while 9 s from 4 s ends at 13 s and is not.
  return current.StartTime >= job_input_.StartTime &&
         current.StartTime + current.Duration <= job_input_.StartTime + job_input_.Duration &&
         current.StepTime.numerator() == job_input_.StepTime.numerator() &&
         current.StepTime.denominator() == job_input_.StepTime.denominator() &&
         current.FieldType == job_input_.FieldType;
}

std::int32_t AnalysisState::UpdateRemainingEstimate(std::int32_t seconds) {
  // After 180, an estimate of 200 still returns 180, and 170 then replaces it, so the displayed
  // time does not climb.
  if (remaining_estimate_ != 0 && seconds >= remaining_estimate_) return remaining_estimate_;
  remaining_estimate_ = seconds;
  return seconds;
}

void AnalysisState::SetSolvePending(bool pending) {
  solve_pending_ = pending;
  // A solve code has to be set after this call, or it is lost.
  solve_code_ = 0;
}

AnalysisStatus AnalysisState::GetSolvingStatus() const {
  // Code 1 takes precedence over the solve-after-analysis flag.
  if (solve_code_ == 1) return kStatusResolvingDeletedPoints;
  return solve_after_analysis_ ? kStatusSolvingAfterAnalysis : kStatusSolving;
}

teskcore::utility::Guid AnalysisState::GetDeletedPointsIdentifier(std::uint32_t kind) const {
  return kind == kDeletedPointsApplied ? applied_deleted_points_ : solved_deleted_points_;
}

void AnalysisState::SetDeletedPointsIdentifiers(std::uint32_t flags, const teskcore::utility::Guid& id) {
  if (flags & kDeletedPointsSolved) {
    solved_deleted_points_ = id;
    // MarkChanged is virtual: an override running here sees the new solved identifier but still
    // the old applied one.
    MarkChanged();
    applied_deleted_points_ = id;
  } else if (flags & kDeletedPointsApplied) {
    applied_deleted_points_ = id;
  }
}

void AnalysisState::ApplyDeletedTrackPoints(const effect::DeletedTrackPoints& points) {
  const std::int64_t frames = features_.NumFrames;
  const std::int64_t slots = features_.NumFeatures;
  // The product is formed in 64 bits. Later passes index cells by row * width + slot, which is
  // valid only if the vector holds exactly that many.
  const bool table_whole = features_.features && frames > 0 && slots > 0 &&
                           features_.features->size() == static_cast<std::uint64_t>(frames * slots);
  if (!table_whole) {
    applied_deleted_points_ = points.GetIdentifier();
    return;
  }
  const FeatureTable& cells = *features_.features;
  const std::size_t width = static_cast<std::size_t>(slots);

  // The keys inside the table are taken while the identifier is mixed: the
  // sets are walked once. Each set's keys stay in ascending order.
  const std::size_t user_total = points.GetUserDeleted().size();
  std::vector<TrackPointKey> keys;
  keys.reserve(user_total + points.GetAutoDeleted().size());
  std::size_t visited = 0;
  std::size_t user_kept = 0;
  const teskcore::utility::Guid applied = points.GetIdentifierVisiting([&](const TrackPointKey& key) {
    // Counts rejected keys too, since the boundary between the sets is a position in the full
    // walk, user-deleted keys first.
    const bool user_deleted = visited++ < user_total;
    const std::int64_t row = std::int64_t{key.frame} - first_analyzed_frame_;
    if (!IsFrameAnalyzed(key.frame) || key.slot >= slots || row < 0 || row >= frames) return;
    keys.push_back(key);
    if (user_deleted) ++user_kept;
  });
  // The spans are taken after the last push_back, so no reallocation can move the keys under them.
  const std::span<const TrackPointKey> user_keys(keys.data(), user_kept);
  const std::span<const TrackPointKey> auto_keys(keys.data() + user_kept, keys.size() - user_kept);

  // First pass: the start of the track that each key falls in. The keys come
  // in row-major order, so one sweep down the rows keeps every slot's latest
  // start, and the walk back from a key is a look-up.
  std::vector<bool> deleted_start(cells.size(), false);
  std::vector<std::int32_t> latest_start(width, -1);
  std::int32_t swept = 0;
  ForEachKeyInOrder(user_keys, auto_keys, [&](const TrackPointKey& key) {
    const std::int32_t row = static_cast<std::int32_t>(std::int64_t{key.frame} - first_analyzed_frame_);
    // `swept` never goes back, so each row is scanned at most once, however many keys there are.
    for (; swept <= row; ++swept) {
      const Cell* row_cells = cells.data() + static_cast<std::size_t>(swept) * width;
      std::int32_t* const latest = latest_start.data();
      for (std::size_t s = 0; s < width; ++s) {
        latest[s] = TrackingFeature::IsLive(row_cells[s].status) ? swept : latest[s];
      }
    }
    // With width 4, slot 2 and live cells in rows 0 and 5, a key in row 3 marks cell 2 and one in
    // row 7 marks cell 22. A key with no live cell at or above it has -1 and marks nothing.
    const std::int32_t start = latest_start[key.slot];
    if (start >= 0) deleted_start[static_cast<std::size_t>(start) * width + key.slot] = true;
  });
  // Frees the key memory before the table may be copied; both spans are invalid from here on.
  std::vector<TrackPointKey>().swap(keys);

  // Second pass: rewrite every track as deleted or restored. When someone
  // else holds the vector, each row is copied into the new one just before it
  // is rewritten, so the table is read and written once.
  std::vector<std::uint8_t> deleting(width, 0);
  if (features_.features.use_count() == 1) {
    FeatureTable& own = *features_.features;
    for (std::size_t r = 0; r < static_cast<std::size_t>(frames); ++r) {
      RewriteRow(own.data() + r * width, width, deleted_start, r * width, deleting);
    }
  } else {
    FeatureTable fresh;
    fresh.reserve(cells.size());
    AdviseHugePages(fresh.data(), fresh.capacity() * sizeof(Cell));
    for (std::size_t r = 0; r < static_cast<std::size_t>(frames); ++r) {
      const Cell* from = cells.data() + r * width;
      // Stays within the reserved capacity, so the block given the huge page advice is the one
      // that gets filled.
      fresh.insert(fresh.end(), from, from + width);
      RewriteRow(fresh.data() + r * width, width, deleted_start, r * width, deleting);
    }
    features_.features = boost::make_shared<FeatureTable>(std::move(fresh));
  }
  // Stored last, so an exception while copying leaves the previous identifier in place.
  applied_deleted_points_ = applied;
}

}  // namespace qel::analysis

namespace qel::analysis {
namespace {

// In each cycle the plain progress shows for the first 6 seconds and the time remaining from then
// until 9 seconds.
constexpr double kFramePeriodSeconds = 6.0;
constexpr double kDisplayCycleSeconds = 9.0;
constexpr std::int32_t kFramesBeforeEstimates = 3;

double SecondsBetween(std::uint64_t from, std::uint64_t to) {
  // The unsigned difference is read as signed, so a `to` earlier than `from` gives a negative time
  // instead of a huge one.
  const std::int64_t ticks = static_cast<std::int64_t>(to - from);
  return static_cast<double>(teskcore::utility::HighPrecisionTime::ConvertToNanos(ticks)) / 1e9;
}

const char* FieldSuffix(std::int32_t field_type) {
  if (field_type == 1) return "U";
  if (field_type == 2) return "L";
  return "";
}

}  // namespace

ProgressChoice AnalysisState::ChooseProgressText(const qel::client::JobStatus& status, std::int32_t first,
                                                 std::int32_t end, const boost::rational<std::int64_t>& step,
                                                 std::uint64_t now) {
  ProgressChoice choice;
  const std::int64_t count = std::int64_t{end} - first;
  const std::int64_t frame = FloorDivide(status.renderTime, step);
  // Number of the frame in work, counted from 1 and held at `count`. For frames 0 to 99 at 1/25 s,
  // a render time of 2/5 s is frame 10: current is 11, done 10 and percent 10. The percentage
  // stays below 100 even on the last frame.
  const std::int64_t current = std::min<std::int64_t>(frame - first + 1, count);
  const std::int64_t done = current - 1;
  choice.count = static_cast<std::int32_t>(count);
  choice.current = static_cast<std::int32_t>(current);
  choice.percent = count == 0 ? 0 : static_cast<std::int32_t>((current * 100 - 100) / count);
  choice.field_suffix = FieldSuffix(status.fieldType);

  if (done <= kFramesBeforeEstimates) return choice;
  // Zero means that no cycle is running; this call starts one.
  if (progress_mark_ == 0) {
    progress_mark_ = now;
    return choice;
  }
  const double shown = SecondsBetween(progress_mark_, now);
  if (shown > kDisplayCycleSeconds) {
    // The next call starts a new cycle.
    progress_mark_ = 0;
    return choice;
  }
  if (!(shown > kFramePeriodSeconds)) return choice;

  const double elapsed = SecondsBetween(start_time_, now);
  // Average time per finished frame times the frames left: 20 s for 10 of 100 frames gives 180 s.
  // `done` is above 3 here, so the division is defined.
  const double estimate = std::ceil(elapsed / static_cast<double>(done) * static_cast<double>(count - done));
  // Converting a NaN or an out-of-range double to int32 is undefined, so both are dealt with
  // before the cast.
  const double bounded = std::clamp(std::isnan(estimate) ? 0.0 : estimate,
                                    double{std::numeric_limits<std::int32_t>::min()},
                                    double{std::numeric_limits<std::int32_t>::max()});
  const std::int32_t seconds = UpdateRemainingEstimate(static_cast<std::int32_t>(bounded));
  const std::int32_t minutes = static_cast<std::int32_t>(std::floor(seconds / 60.0 + 0.5));
  // Minutes are rounded to the nearest: 55 to 89 s give 1, 90 s gives 2. From 4 to 54 the seconds
  // are shown, and at 3 or fewer the plain progress stays.
  if (seconds >= 55) {
    choice.key = minutes == 1 ? kTimeRemainingMinuteKey : kTimeRemainingMinutesKey;
    choice.value = minutes;
  } else if (seconds > 3) {
    choice.key = kTimeRemainingSecondsKey;
    choice.value = seconds;
  }
  return choice;
}

}  // namespace qel::analysis
