#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zentari::server {

struct ServerOptions {
  std::uint16_t port = 0;          // 0: any free port
  std::string trk_path;            // tracks served when a job names no TRK; footage is then not tracked
  std::int64_t start_delay_ms = 0;  // a job reports "not started" this long
  // Time per analysed frame; 0 makes a job run for one status poll.
  std::int64_t frame_interval_ms = 0;
  // When set, a job's progress is the sample count this file holds (read at
  // every status request) instead of the clock's, so a test chooses it.
  std::string progress_file;
  // When set, every request frame is appended to this file as one line.
  std::string request_log;
  // This many "CreateJob" requests are refused before jobs are made again.
  std::int64_t refuse_jobs = 0;
};

// Parses --port, --trk, --start-delay-ms, --frame-interval-ms,
// --progress-file, --request-log and --refuse-jobs; nullopt with `error`
// set on anything else.
std::optional<ServerOptions> ParseServerOptions(int argc, const char* const* argv, std::string& error);

}  // namespace zentari::server
