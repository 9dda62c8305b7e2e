#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "server/FootageJob.h"
#include "server/JobTimes.h"
#include "server/ServerOptions.h"
#include "server/TrackCache.h"
#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/Guid.h"

namespace zentari::server {

// What a job was asked to analyse, read from a checked "CreateJob" array.
struct JobRequest {
  std::string project_path;
  std::int32_t field_type = 0;
  Time start_time{0};
  Time duration{0};
  Time step_time{1};
};
JobRequest ReadJobRequest(const teskcore::serialization::Variant& params);

// How many jobs the table holds and for how long.
struct JobLimits {
  std::size_t max_jobs = 256;       // held at once; more are refused while none has ended
  std::size_t max_ended_jobs = 64;  // ended jobs kept; beyond, the one that ended first goes
  // An ended job is dropped this long after its results, its failure text or
  // its cancel were asked for.
  std::chrono::milliseconds fetched_grace{30000};
  // A job nobody has asked about for this long is dropped, ended or not.
  std::chrono::milliseconds idle_limit{600000};
};

// Scripted jobs: each waits for its tracks, then plays "not started",
// "running" frame by frame and "complete" over them. Footage jobs report
// what their tracker has done. Used on one thread only; the tracks are read
// elsewhere and handed over with Loaded, footage is tracked on the job's own
// thread. A dropped job is unknown from then on (a footage job stops).
class JobTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  JobTable(ServerOptions options, JobLimits limits = {}, Clock clock = std::chrono::steady_clock::now);

  // The track file a job serves: the project path when it names a .trk
  // file, else the server's --trk; empty when there is none.
  std::string TrackPathFor(const JobRequest& request) const;

  // A job waiting for its tracks; nullopt when the table is full of jobs
  // that have not ended.
  std::optional<teskcore::utility::Guid> Create(const JobRequest& request, const JobTimes& times);
  // The job's tracks, or null with the reason it has none (it fails). Its
  // frames start to play from now.
  void Loaded(const teskcore::utility::Guid& job, std::shared_ptr<const ServedTracks> tracks,
              const std::string& failure);

  // The job tracks footage instead of serving a track file.
  void Track(const teskcore::utility::Guid& job, std::unique_ptr<FootageJob> footage);

  bool Knows(const teskcore::utility::Guid& job);
  // {"jobState", "renderTime", "fieldType"}; an unknown job reports 2.
  teskcore::serialization::Variant Status(const teskcore::utility::Guid& job);
  bool Cancel(const teskcore::utility::Guid& job);

  // A complete job's results value in three parts, so the large middle is
  // sent from where it lies: `head` + the tracks' features_json + `tail`.
  struct Results {
    std::string head;
    std::shared_ptr<const ServedTracks> tracks;
    std::string tail;
  };
  std::optional<Results> ResultsOf(const teskcore::utility::Guid& job);
  std::optional<std::string> FailureText(const teskcore::utility::Guid& job);

  std::size_t size() const { return jobs_.size(); }
  // Footage jobs still opening or tracking their footage.
  std::size_t TrackingJobs() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Job {
    JobRequest request;
    JobTimes times;
    std::optional<RenderTimes> render_times;
    bool loading = true;
    std::shared_ptr<const ServedTracks> tracks;
    std::unique_ptr<FootageJob> footage;  // until it completes
    std::string failure;
    bool cancelled = false;
    bool complete = false;
    bool seen_running = false;
    std::int64_t status_polls = 0;
    std::int64_t frames_done = 0;  // never goes back
    TimePoint started;             // when its tracks arrived
    TimePoint last_asked;
    std::optional<TimePoint> ended;
    std::optional<TimePoint> fetched;
  };

  std::int32_t StateOf(Job& job, TimePoint now);
  std::int32_t FootageStateOf(Job& job, std::int64_t poll);
  // The job when it is still held, after dropping those whose time is up.
  Job* Find(const teskcore::utility::Guid& id, TimePoint now);
  void DropExpired(TimePoint now);
  bool DropOldestEnded();

  ServerOptions options_;
  JobLimits limits_;
  Clock clock_;
  std::map<teskcore::utility::Guid, Job> jobs_;
};

}  // namespace zentari::server
