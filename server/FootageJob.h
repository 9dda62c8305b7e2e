#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "server/JobTimes.h"
#include "server/TrackCache.h"
#include "server/TrackerSettings.h"

namespace zentari::server {

// Where a footage job is. Once it has opened its footage it knows how many
// samples (frames, or fields of interlaced footage) it tracks.
struct FootageProgress {
  enum class Phase { kOpening, kTracking, kComplete, kFailed };
  Phase phase = Phase::kOpening;
  std::int64_t samples = 0;
  std::int64_t done = 0;  // samples tracked so far
  std::string failure;    // when failed
  std::shared_ptr<const ServedTracks> tracks;  // when complete
};

// One job over real footage, on a thread of its own: reads the temporary
// project the job names, opens its footage, and tracks the job's samples
// (from floor(start / sample duration) to the end of the job's range or of
// the footage, whichever comes first) with a FeatureTracker. The job's step
// must be the footage's frame duration; interlaced footage is tracked field
// by field, each field at half height, and its rows put back in frame rows.
// Every failure (the project, the footage, a frame that does not decode)
// ends the job failed with a message saying what and where.
class FootageJob {
 public:
  struct Request {
    std::string project_path;
    std::int32_t field_type = 0;
    JobTimes times;
    Time duration{0};
    Time step{1};
    TrackerSettings settings;  // passes Check()
    std::size_t max_features_json_bytes = 0;
  };

  // Starts the worker.
  explicit FootageJob(Request request);
  // Asks the worker to stop; it ends on its own within a frame, holding
  // nothing of the caller's.
  ~FootageJob();
  FootageJob(const FootageJob&) = delete;
  FootageJob& operator=(const FootageJob&) = delete;

  FootageProgress Progress() const;
  // The worker stops before its next frame.
  void Stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zentari::server
