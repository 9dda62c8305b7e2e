/*
 * Holds the jobs by id and works out their states when asked; no timer moves a job on. After
 * Create, a job gets either tracks read from a file, through Loaded, or a running FootageJob,
 * through Track. Status then advances it, and only a Status poll that reports a job complete opens
 * its results to ResultsOf. Create and each lookup by Find first drop expired jobs. The methods
 * take no lock, so calls must not overlap.
 */
#include "server/JobTable.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "teskcore/serialization/Json.h"

namespace zentari::server {
namespace {

namespace serialization = teskcore::serialization;
using serialization::AddToObject;
using serialization::GetVariantInObject;
using serialization::Variant;
using serialization::VariantArray;
using serialization::VariantObject;

constexpr std::int32_t kNotStarted = 0;
constexpr std::int32_t kRunning = 1;
// From here up the states are final: Status compares with >= kCancelled to stamp a job's end, so
// the order of the numbers matters.
constexpr std::int32_t kCancelled = 2;
constexpr std::int32_t kFailed = 3;
constexpr std::int32_t kComplete = 4;

// Integers may arrive as either 64-bit type. The pointer form of any_cast gives null on a
// mismatch; the second cast throws boost::bad_any_cast for any other type.
std::int64_t Integer(const Variant& value) {
  if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) return static_cast<std::int64_t>(*u);
  return boost::any_cast<std::int64_t>(*value);
}

Time ReadTime(const VariantObject& object, const char* key) {
  const auto& time = boost::any_cast<const VariantObject&>(*GetVariantInObject(object, key));
  return Time(Integer(GetVariantInObject(time, "value")), Integer(GetVariantInObject(time, "scale")));
}

bool NamesTrackFile(const std::string& path) {
  // Without this, size() - 4 would wrap round and substr would throw.
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  // tolower is undefined for negative char values, hence the unsigned char. "Shot.TRK" is a track
  // file too.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == ".trk";
}

// The sample count a progress file holds; nullopt while it holds none.
std::optional<std::int64_t> ReadProgressFile(const std::string& path) {
  std::ifstream file(path);
  std::int64_t samples = 0;
  if (!(file >> samples)) return std::nullopt;
  return samples;
}

// The form ReadTime takes in: 1/25 s becomes value 1, scale 25.
boost::any TimeForm(const Time& time) {
  VariantObject object;
  AddToObject(object, "value", boost::any(time.numerator()));
  AddToObject(object, "scale", boost::any(time.denominator()));
  return object;
}

}  // namespace

// Params must already be checked: an array whose first element is an object holding these keys. A
// value of the wrong type makes any_cast throw.
JobRequest ReadJobRequest(const Variant& params) {
  const auto& array = boost::any_cast<const VariantArray&>(*params);
  const auto& input = boost::any_cast<const VariantObject&>(*array[0]);
  JobRequest request;
  request.project_path = boost::any_cast<const std::string&>(*GetVariantInObject(input, "ProjectPath"));
  request.field_type = static_cast<std::int32_t>(Integer(GetVariantInObject(input, "FieldType")));
  request.start_time = ReadTime(input, "StartTime");
  request.duration = ReadTime(input, "Duration");
  request.step_time = ReadTime(input, "StepTime");
  return request;
}

JobTable::JobTable(ServerOptions options, JobLimits limits, Clock clock)
    : options_(std::move(options)), limits_(limits), clock_(std::move(clock)) {}

std::string JobTable::TrackPathFor(const JobRequest& request) const {
  return NamesTrackFile(request.project_path) ? request.project_path : options_.trk_path;
}

std::optional<teskcore::utility::Guid> JobTable::Create(const JobRequest& request, const JobTimes& times) {
  const TimePoint now = clock_();
  DropExpired(now);
  // At the limit the job that ended longest ago makes room; when none has ended, the new one is
  // refused with nullopt.
  if (jobs_.size() >= limits_.max_jobs && !DropOldestEnded()) return std::nullopt;
  Job job;
  job.request = request;
  job.times = times;
  job.started = now;
  job.last_asked = now;
  const auto id = teskcore::utility::Guid::CreateUnique();
  jobs_.emplace(id, std::move(job));
  return id;
}

void JobTable::Loaded(const teskcore::utility::Guid& id, std::shared_ptr<const ServedTracks> tracks,
                      const std::string& failure) {
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return;  // dropped while its tracks were read
  Job& job = found->second;
  job.loading = false;
  // The scripted run is timed from here, so time spent reading the tracks does not use up the
  // start delay.
  job.started = clock_();
  if (!tracks) {
    job.failure = failure;
    return;
  }
  job.render_times = RenderTimes::Over(job.times, tracks->frames);
  if (!job.render_times) {
    // Returning before job.tracks is set is what makes StateOf report the job as failed.
    job.failure = "bad parameters: the job's start and step times do not reach over the " +
                  std::to_string(tracks->frames) + " frames of its track file";
    return;
  }
  job.tracks = std::move(tracks);
}

void JobTable::Track(const teskcore::utility::Guid& id, std::unique_ptr<FootageJob> footage) {
  const auto found = jobs_.find(id);
  // The job is gone, so footage is destroyed on return, and its destructor tells the worker to
  // stop.
  if (found == jobs_.end()) return;
  found->second.loading = false;
  found->second.footage = std::move(footage);
}

std::size_t JobTable::TrackingJobs() const {
  using Phase = FootageProgress::Phase;
  return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& entry) {
    const Job& job = entry.second;
    // A cancelled job gives up its place at once, though its worker may still be finishing a
    // frame.
    if (!job.footage || job.cancelled) return false;
    const Phase phase = job.footage->Progress().phase;
    return phase == Phase::kOpening || phase == Phase::kTracking;
  }));
}

JobTable::Job* JobTable::Find(const teskcore::utility::Guid& id, TimePoint now) {
  // Expiry comes before the refresh below, so a lookup cannot revive a job that has been idle too
  // long. The pointer returned holds only until the job is dropped.
  DropExpired(now);
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return nullptr;
  found->second.last_asked = now;
  return &found->second;
}

void JobTable::DropExpired(TimePoint now) {
  std::erase_if(jobs_, [&](const auto& entry) {
    const Job& job = entry.second;
    // Applies to running jobs as well; dropping one with a FootageJob stops its worker.
    if (now - job.last_asked >= limits_.idle_limit) return true;
    return job.ended && job.fetched && now - *job.fetched >= limits_.fetched_grace;
  });
  for (;;) {
    // Counted afresh each round; every round that goes on has erased one ended job, so the loop
    // ends.
    const auto ended = std::count_if(jobs_.begin(), jobs_.end(), [](const auto& entry) { return entry.second.ended; });
    if (static_cast<std::size_t>(ended) <= limits_.max_ended_jobs || !DropOldestEnded()) return;
  }
}

bool JobTable::DropOldestEnded() {
  auto oldest = jobs_.end();
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    // Age is measured from the end of a job, not from its creation.
    if (it->second.ended && (oldest == jobs_.end() || *it->second.ended < *oldest->second.ended)) oldest = it;
  }
  if (oldest == jobs_.end()) return false;
  jobs_.erase(oldest);
  return true;
}

// Goes through Find, so asking also restarts the job's idle time.
bool JobTable::Knows(const teskcore::utility::Guid& id) { return Find(id, clock_()) != nullptr; }

std::int32_t JobTable::StateOf(Job& job, TimePoint now) {
  const std::int64_t poll = job.status_polls++;
  // Checked first, so a cancelled job stays cancelled even if its tracks were complete.
  if (job.cancelled) return kCancelled;
  if (job.footage) return FootageStateOf(job, poll);
  if (job.loading) return kNotStarted;
  if (!job.tracks) return kFailed;
  if (job.complete) return kComplete;
  const std::int64_t frames = job.tracks->frames;
  if (poll == 0) return kNotStarted;
  std::int64_t done = 0;
  const bool first_running_poll = !job.seen_running;
  if (!options_.progress_file.empty()) {
    // A progress file replaces the clock entirely: the start delay and frame interval are not
    // used.
    const auto chosen = ReadProgressFile(options_.progress_file);
    if (!chosen) return kNotStarted;
    done = *chosen;
  } else {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - job.started).count();
    // With a delay of 500 ms and an interval of 40, a poll at 900 ms gives (900 - 500) / 40 = 10
    // frames.
    if (elapsed < options_.start_delay_ms) return kNotStarted;
    // Without an interval a job runs for one poll and completes at the next.
    done = options_.frame_interval_ms > 0 ? (elapsed - options_.start_delay_ms) / options_.frame_interval_ms
                                          : (first_running_poll ? 0 : frames);
  }
  job.seen_running = true;
  // The first running poll stops one short of the end: with 100 frames and done at 250 it shows
  // 99, and the next poll completes at 100.
  const std::int64_t shown = first_running_poll ? std::min(done, frames - 1) : done;
  // The maximum keeps render time from going back if the progress file's number falls.
  job.frames_done = std::max(job.frames_done, std::clamp<std::int64_t>(shown, 0, frames));
  // Every job is seen running at least once, however late it is polled.
  if (done >= frames && !first_running_poll) {
    job.complete = true;
    return kComplete;
  }
  return kRunning;
}

// Like a scripted job: "not started" first, seen running at least once.
std::int32_t JobTable::FootageStateOf(Job& job, std::int64_t poll) {
  using Phase = FootageProgress::Phase;
  // One copy serves the whole poll, so phase, counts and tracks belong together while the worker
  // runs on.
  const FootageProgress progress = job.footage->Progress();
  // Tested before the poll count, so a failure shows even on the first poll.
  if (progress.phase == Phase::kFailed) {
    job.failure = progress.failure;
    return kFailed;
  }
  if (poll == 0 || progress.phase == Phase::kOpening) return kNotStarted;
  // Made once, at the first poll past opening, since the sample count is not known earlier.
  if (!job.render_times) job.render_times = RenderTimes::Over(job.times, progress.samples);
  if (!job.render_times) {  // the checked job times make this unreachable
    job.failure = "bad parameters: the job's render times do not fit";
    job.footage->Stop();
    return kFailed;
  }
  const bool first_running_poll = !job.seen_running;
  job.seen_running = true;
  const bool complete = progress.phase == Phase::kComplete;
  const std::int64_t done = complete ? progress.samples : progress.done;
  const std::int64_t shown = first_running_poll ? std::min(done, progress.samples - 1) : done;
  job.frames_done = std::max(job.frames_done, std::clamp<std::int64_t>(shown, 0, progress.samples));
  if (complete && !first_running_poll) {
    // The table takes over the tracks and lets the FootageJob go. Later polls then skip the
    // footage branch of StateOf and answer from job.complete.
    job.tracks = progress.tracks;
    job.complete = true;
    job.footage.reset();
    return kComplete;
  }
  return kRunning;
}

Variant JobTable::Status(const teskcore::utility::Guid& id) {
  const TimePoint now = clock_();
  VariantObject status;
  Job* job = Find(id, now);
  // An unknown or dropped id is answered as a cancelled job at time 0, not as an error.
  if (job == nullptr) {
    AddToObject(status, "jobState", boost::any(std::int64_t{kCancelled}));
    AddToObject(status, "renderTime", TimeForm(Time(0)));
    AddToObject(status, "fieldType", boost::any(std::int64_t{0}));
    return serialization::MakeVariant(std::move(status));
  }
  const std::int32_t state = StateOf(*job, now);
  // Stamped by the first poll that sees a final state, so a job nobody polls does not count as
  // ended and leaves by the idle limit.
  if (state >= kCancelled && !job->ended) job->ended = now;
  const Time render_time = job->render_times ? job->render_times->At(job->frames_done) : job->times.start;
  AddToObject(status, "jobState", boost::any(std::int64_t{state}));
  AddToObject(status, "renderTime", TimeForm(render_time));
  AddToObject(status, "fieldType", boost::any(std::int64_t{job->request.field_type}));
  return serialization::MakeVariant(std::move(status));
}

bool JobTable::Cancel(const teskcore::utility::Guid& id) {
  const TimePoint now = clock_();
  Job* job = Find(id, now);
  if (job == nullptr) return false;
  job->cancelled = true;
  if (job->footage) job->footage->Stop();
  if (!job->ended) job->ended = now;
  // Nothing is left to fetch, so the grace period starts now. A job that had already ended keeps
  // its earlier end time.
  job->fetched = now;
  return true;
}

std::optional<JobTable::Results> JobTable::ResultsOf(const teskcore::utility::Guid& id) {
  const TimePoint now = clock_();
  Job* job = Find(id, now);
  if (job == nullptr || !job->complete || job->cancelled || !job->tracks) return std::nullopt;
  job->fetched = now;
  const ServedTracks& tracks = *job->tracks;
  Results results;
  // Head and tail enclose the features, which stay in the shared tracks uncopied and outlive the
  // job if it is dropped. For 200 points, 48 frames and first sample 12 the tail ends
  // "NumFeatures":200,"NumFrames":48,"StartFrame":12}.
  results.head = "{\"FeaturesVector\":";
  results.tracks = job->tracks;
  results.tail = ",\"NumFeatures\":" + std::to_string(tracks.points) + ",\"NumFrames\":" +
                 std::to_string(tracks.frames) + ",\"StartFrame\":" + std::to_string(job->times.first_sample) + "}";
  return results;
}

std::optional<std::string> JobTable::FailureText(const teskcore::utility::Guid& id) {
  const TimePoint now = clock_();
  Job* job = Find(id, now);
  if (job == nullptr) return std::nullopt;
  // Asking before the end does not start the grace period. A known job without a failure gives an
  // empty text, an unknown id nullopt.
  if (job->ended) job->fetched = now;
  return job->failure;
}

}  // namespace zentari::server
