/*
 * Tracks a job's samples on a detached thread and publishes its progress through a State shared
 * with the job object. Run checks the project and the footage before it builds the tracker, feeds
 * it one frame or field per sample, then hands over the finished table. Its early returns go
 * through Fail, except on a stop, which leaves the phase as it was. Progress returns a copy of
 * what the worker last published; Stop only raises a flag that the worker looks at between
 * samples.
 */
#include "server/FootageJob.h"

#include <algorithm>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "lumora/footage/FootageFile.h"
#include "lumora/footage/TemporaryProject.h"
#include "server/FeatureTracker.h"

namespace zentari::server {

struct FootageJob::State {
  // Guards progress, which the worker writes and callers read; stop is atomic and needs no lock.
  mutable std::mutex mutex;
  FootageProgress progress;
  std::atomic<bool> stop{false};
};

namespace {

using Phase = FootageProgress::Phase;

std::string TimeText(const Time& t) { return std::to_string(t.numerator()) + "/" + std::to_string(t.denominator()) + " s"; }

void Fail(FootageJob::State& state, std::string why) {
  const std::lock_guard lock(state.mutex);
  state.progress.phase = Phase::kFailed;
  state.progress.failure = std::move(why);
}

// One field of a frame: its rows of the given parity.
cv::Mat FieldOf(const cv::Mat& grey, int parity) {
  // An odd last row is dropped: 1081 rows give two fields of 540, so both parities have the same
  // height.
  cv::Mat field(grey.rows / 2, grey.cols, grey.type());
  for (int r = 0; r < field.rows; ++r) grey.row(2 * r + parity).copyTo(field.row(r));
  return field;
}

void Run(const FootageJob::Request& request, FootageJob::State& state) {
  // One core per job, and the same tracks from the same frames.
  cv::setNumThreads(0);
  std::string error;
  const auto project = lumora::footage::ReadTemporaryProjectFile(request.project_path, error);
  if (!project) return Fail(state, error);
  const std::string footage_name = "the footage \"" + project->footage + "\"";
  if (project->footage.empty())
    return Fail(state, "the temporary project \"" + request.project_path + "\" names no footage on disk");
  if (project->frame_count == 0) return Fail(state, footage_name + " has no frames");
  if (request.step != project->frame_duration)
    return Fail(state, "the job's step of " + TimeText(request.step) + " is not the frame duration of " +
                           footage_name + ", " + TimeText(project->frame_duration));
  auto footage = lumora::footage::FootageFile::Open(project->footage, error);
  if (!footage) return Fail(state, error);
  const lumora::footage::FootageInfo& info = footage->Info();
  if (info.width != project->width || info.height != project->height)
    return Fail(state, footage_name + " is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                           ", not the project's " + std::to_string(project->width) + "x" +
                           std::to_string(project->height));
  const bool fields = request.field_type == 1 || request.field_type == 2;
  const std::int64_t per_frame = fields ? 2 : 1;
  // The shorter of the two lengths counts, in samples: 100 frames in the file and 90 in the
  // project give 180 samples when tracked by field.
  const std::int64_t available = std::int64_t{std::min(info.frames, project->frame_count)} * per_frame;
  const std::int64_t first = request.times.first_sample;
  const std::int64_t end = std::min<std::int64_t>(request.times.end_sample, available);
  if (first >= end)
    return Fail(state, "the job's range holds no frame of the " + std::to_string(available / per_frame) +
                           " frames of " + footage_name);
  if (fields && info.height < 2) return Fail(state, footage_name + " is too short to have two fields");
  {
    // The sample count is set together with the phase, so a reader that sees kTracking can rely on
    // it.
    const std::lock_guard lock(state.mutex);
    state.progress.phase = Phase::kTracking;
    state.progress.samples = end - first;
  }

  const int height = fields ? info.height / 2 : info.height;
  FeatureTracker tracker(request.settings, info.width, height);
  std::vector<int> parity_of_row;
  // Before the first frame, so the first sample is decoded; after that the two fields of one frame
  // share a decode.
  std::int32_t decoded_index = -1;
  cv::Mat grey;
  for (std::int64_t sample = first; sample < end; ++sample) {
    if (state.stop) return;
    const auto frame = static_cast<std::int32_t>(sample / per_frame);
    if (frame != decoded_index) {
      const cv::Mat decoded = footage->Decode(frame, error);
      if (decoded.empty()) return Fail(state, error);
      grey = lumora::footage::ToGrey8(decoded);
      decoded_index = frame;
    }
    // Field type 1 takes the upper field first, 2 the lower.
    const int parity = fields ? static_cast<int>((sample % 2) ^ (request.field_type == 2 ? 1 : 0)) : 0;
    tracker.AddFrame(fields ? FieldOf(grey, parity) : grey);
    // Row 0 of the table is sample `first`, which may be odd, so the parity is kept by row.
    parity_of_row.push_back(parity);
    const std::lock_guard lock(state.mutex);
    // Published once the sample is tracked; the lock ends with the iteration, before the next
    // decode.
    state.progress.done = sample + 1 - first;
  }
  trk::Table table = tracker.Finish();
  if (fields)
    for (std::int64_t row = 0; row < table.frames(); ++row)
      for (std::int32_t slot = 0; slot < table.points; ++slot) {
        trk::Cell& cell = table.cells[static_cast<std::size_t>(row * table.points + slot)];
        // Field row r came from frame row 2r + parity: y 10.5 in a field of parity 1 becomes 22.
        cell.y = 2.0f * cell.y + static_cast<float>(parity_of_row[static_cast<std::size_t>(row)]);
      }
  auto served = ServeTable(table, request.max_features_json_bytes);
  if (!served) return Fail(state, "the tracks of " + footage_name + " are more than one results reply can carry");
  const std::lock_guard lock(state.mutex);
  // Phase and tracks change under one lock, so kComplete is never seen without its tracks.
  state.progress.phase = Phase::kComplete;
  state.progress.tracks = std::move(served);
}

}  // namespace

FootageJob::FootageJob(Request request) : state_(std::make_shared<State>()) {
  // The worker holds the state, never the job: it may outlive both.
  std::thread([request = std::move(request), state = state_] {
    // An exception leaving the thread's function would end the whole process, so it becomes the
    // job's failure. bad_alloc is itself a std::exception and has to be caught first.
    try {
      Run(request, *state);
    } catch (const std::bad_alloc&) {
      Fail(*state, "the job ran out of memory");
    } catch (const std::exception& e) {
      Fail(*state, std::string("the job failed: ") + e.what());
    }
  }).detach();
}

FootageJob::~FootageJob() { Stop(); }

FootageProgress FootageJob::Progress() const {
  const std::lock_guard lock(state_->mutex);
  return state_->progress;
}

void FootageJob::Stop() { state_->stop = true; }

}  // namespace zentari::server
