#include "server/ServerOptions.h"

#include <charconv>
#include <string_view>

namespace zentari::server {
namespace {

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ServerOptions> ParseServerOptions(int argc, const char* const* argv, std::string& error) {
  ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(name);
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    bool ok = true;
    if (name == "--port") {
      ok = ParseNumber(value, options.port);
    } else if (name == "--trk") {
      options.trk_path = value;
    } else if (name == "--start-delay-ms") {
      ok = ParseNumber(value, options.start_delay_ms) && options.start_delay_ms >= 0;
    } else if (name == "--frame-interval-ms") {
      ok = ParseNumber(value, options.frame_interval_ms) && options.frame_interval_ms >= 0;
    } else if (name == "--progress-file") {
      options.progress_file = value;
      ok = !value.empty();
    } else if (name == "--request-log") {
      options.request_log = value;
      ok = !value.empty();
    } else if (name == "--refuse-jobs") {
      ok = ParseNumber(value, options.refuse_jobs) && options.refuse_jobs >= 0;
    } else {
      error = "unknown option " + std::string(name);
      return std::nullopt;
    }
    if (!ok) {
      error = "bad value for " + std::string(name) + ": " + std::string(value);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace zentari::server
