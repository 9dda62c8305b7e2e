#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/rational.hpp>

#include "server/ServerOptions.h"
#include "server/TrackFile.h"
#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/Guid.h"

namespace zentari::server {

using Time = boost::rational<std::int64_t>;

// What a job was asked to analyse, read from a checked "CreateJob" array.
struct JobRequest {
  std::string project_path;
  std::int32_t field_type = 0;
  Time start_time{0};
  Time step_time{1};
};
JobRequest ReadJobRequest(const teskcore::serialization::Variant& params);

// Scripted jobs: each plays "not started", "running" frame by frame and
// "complete" over the tracks of its TRK file. Used on one thread only.
class JobTable {
 public:
  explicit JobTable(ServerOptions options);

  // Loads the tracks (the project path when it names a .trk file, else the
  // server's --trk); a job whose tracks cannot be read fails.
  teskcore::utility::Guid Create(const JobRequest& request);

  bool Knows(const teskcore::utility::Guid& job) const;
  // {"jobState", "renderTime", "fieldType"}; an unknown job reports 2.
  teskcore::serialization::Variant Status(const teskcore::utility::Guid& job);
  bool Cancel(const teskcore::utility::Guid& job);
  // The JSON text of a complete job's results value; null otherwise.
  std::shared_ptr<const std::string> ResultsJSON(const teskcore::utility::Guid& job);
  std::optional<std::string> FailureText(const teskcore::utility::Guid& job) const;

 private:
  struct Job {
    JobRequest request;
    Time sample_duration{1};
    std::int32_t first_sample = 0;
    std::optional<TrackFile> tracks;
    std::string failure;
    bool cancelled = false;
    bool complete = false;
    bool seen_running = false;
    std::int64_t status_polls = 0;
    std::int64_t frames_done = 0;  // never goes back
    std::chrono::steady_clock::time_point created;
    std::shared_ptr<const std::string> results_json;
  };

  std::int32_t StateOf(Job& job);

  ServerOptions options_;
  std::map<teskcore::utility::Guid, Job> jobs_;
};

}  // namespace zentari::server
