#include "server/JobTable.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "teskcore/serialization/BinaryText.h"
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
constexpr std::int32_t kCancelled = 2;
constexpr std::int32_t kFailed = 3;
constexpr std::int32_t kComplete = 4;

std::int64_t Integer(const Variant& value) {
  if (const auto* u = boost::any_cast<std::uint64_t>(value.get())) return static_cast<std::int64_t>(*u);
  return boost::any_cast<std::int64_t>(*value);
}

Time ReadTime(const VariantObject& object, const char* key) {
  const auto& time = boost::any_cast<const VariantObject&>(*GetVariantInObject(object, key));
  return Time(Integer(GetVariantInObject(time, "value")), Integer(GetVariantInObject(time, "scale")));
}

// floor(a / b) of two rational times, as an int32 sample index.
std::int32_t FloorIndex(const Time& a, const Time& b) {
  const Time q = a / b;
  if (q.denominator() == 1) return static_cast<std::int32_t>(q.numerator());
  return static_cast<std::int32_t>(std::floor(static_cast<double>(q.numerator()) / q.denominator()));
}

// The wire's 1/32-pixel units, rounded half up.
std::int32_t ToWireUnits(float pixels) {
  const double units = std::floor(static_cast<double>(pixels) * 32.0 + 0.5);
  if (!(units == units)) return 0;
  return static_cast<std::int32_t>(std::clamp(units, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

void PutInt32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool NamesTrackFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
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

boost::any TimeForm(const Time& time) {
  VariantObject object;
  AddToObject(object, "value", boost::any(time.numerator()));
  AddToObject(object, "scale", boost::any(time.denominator()));
  return object;
}

}  // namespace

JobRequest ReadJobRequest(const Variant& params) {
  const auto& array = boost::any_cast<const VariantArray&>(*params);
  const auto& input = boost::any_cast<const VariantObject&>(*array[0]);
  JobRequest request;
  request.project_path = boost::any_cast<const std::string&>(*GetVariantInObject(input, "ProjectPath"));
  request.field_type = static_cast<std::int32_t>(Integer(GetVariantInObject(input, "FieldType")));
  request.start_time = ReadTime(input, "StartTime");
  request.step_time = ReadTime(input, "StepTime");
  return request;
}

JobTable::JobTable(ServerOptions options) : options_(std::move(options)) {}

teskcore::utility::Guid JobTable::Create(const JobRequest& request) {
  Job job;
  job.request = request;
  job.sample_duration = request.step_time;
  if (request.field_type == 1 || request.field_type == 2) job.sample_duration /= 2;
  job.first_sample = FloorIndex(request.start_time, job.sample_duration);
  job.created = std::chrono::steady_clock::now();
  const std::string path = NamesTrackFile(request.project_path) ? request.project_path : options_.trk_path;
  if (path.empty()) {
    job.failure = "no track file to serve: the job names none and the server was given no --trk";
  } else {
    job.tracks = ReadTrackFile(path, job.failure);
  }
  const auto id = teskcore::utility::Guid::CreateUnique();
  jobs_.emplace(id, std::move(job));
  return id;
}

bool JobTable::Knows(const teskcore::utility::Guid& job) const { return jobs_.count(job) != 0; }

std::int32_t JobTable::StateOf(Job& job) {
  const std::int64_t poll = job.status_polls++;
  if (job.cancelled) return kCancelled;
  if (!job.tracks) return kFailed;
  if (job.complete) return kComplete;
  const std::int64_t frames = job.tracks->frames();
  if (poll == 0) return kNotStarted;
  std::int64_t done = 0;
  const bool first_running_poll = !job.seen_running;
  if (!options_.progress_file.empty()) {
    const auto chosen = ReadProgressFile(options_.progress_file);
    if (!chosen) return kNotStarted;
    done = *chosen;
  } else {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - job.created).count();
    if (elapsed < options_.start_delay_ms) return kNotStarted;
    // Without an interval a job runs for one poll and completes at the next.
    done = options_.frame_interval_ms > 0 ? (elapsed - options_.start_delay_ms) / options_.frame_interval_ms
                                          : (first_running_poll ? 0 : frames);
  }
  job.seen_running = true;
  const std::int64_t shown = first_running_poll ? std::min(done, frames - 1) : done;
  job.frames_done = std::max(job.frames_done, std::clamp<std::int64_t>(shown, 0, frames));
  // Every job is seen running at least once, however late it is polled.
  if (done >= frames && !first_running_poll) {
    job.complete = true;
    return kComplete;
  }
  return kRunning;
}

Variant JobTable::Status(const teskcore::utility::Guid& id) {
  VariantObject status;
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) {
    AddToObject(status, "jobState", boost::any(std::int64_t{kCancelled}));
    AddToObject(status, "renderTime", TimeForm(Time(0)));
    AddToObject(status, "fieldType", boost::any(std::int64_t{0}));
    return serialization::MakeVariant(std::move(status));
  }
  Job& job = found->second;
  const std::int32_t state = StateOf(job);
  AddToObject(status, "jobState", boost::any(std::int64_t{state}));
  AddToObject(status, "renderTime", TimeForm(job.request.start_time + job.sample_duration * job.frames_done));
  AddToObject(status, "fieldType", boost::any(std::int64_t{job.request.field_type}));
  return serialization::MakeVariant(std::move(status));
}

bool JobTable::Cancel(const teskcore::utility::Guid& id) {
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return false;
  found->second.cancelled = true;
  return true;
}

std::shared_ptr<const std::string> JobTable::ResultsJSON(const teskcore::utility::Guid& id) {
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return nullptr;
  Job& job = found->second;
  if (!job.complete || job.cancelled || !job.tracks) return nullptr;
  if (!job.results_json) {
    const TrackFile& tracks = *job.tracks;
    std::vector<std::uint8_t> bytes(tracks.cells.size() * 16);
    for (std::size_t i = 0; i < tracks.cells.size(); ++i) {
      std::uint8_t* record = bytes.data() + 16 * i;
      PutInt32(record, ToWireUnits(tracks.cells[i].x));
      PutInt32(record + 4, ToWireUnits(tracks.cells[i].y));
      PutInt32(record + 8, tracks.cells[i].status);
      PutInt32(record + 12, tracks.cells[i].fourth);
    }
    VariantObject value;
    AddToObject(value, "NumFeatures", boost::any(std::int64_t{tracks.points}));
    AddToObject(value, "StartFrame", boost::any(std::int64_t{job.first_sample}));
    AddToObject(value, "NumFrames", boost::any(tracks.frames()));
    AddToObject(value, "FeaturesVector", boost::any(teskcore::utility::EncodeBinaryDataToUTF8String(bytes)));
    job.results_json = std::make_shared<const std::string>(serialization::GetJSONUTF8String(boost::any(value), false));
  }
  return job.results_json;
}

std::optional<std::string> JobTable::FailureText(const teskcore::utility::Guid& id) const {
  const auto found = jobs_.find(id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second.failure;
}

}  // namespace zentari::server
