#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zentari::server {

struct ServerOptions {
  std::uint16_t port = 0;          // 0: any free port
  std::string trk_path;            // tracks served when a job names no TRK
  std::int64_t start_delay_ms = 0;  // a job reports "not started" this long
  // Time per analysed frame; 0 makes a job run for one status poll.
  std::int64_t frame_interval_ms = 0;
};

// Parses --port, --trk, --start-delay-ms and --frame-interval-ms; nullopt
// with `error` set on anything else.
std::optional<ServerOptions> ParseServerOptions(int argc, const char* const* argv, std::string& error);

}  // namespace zentari::server
