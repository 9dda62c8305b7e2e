// Zentari Analysis Server (stand-in). Reads its launch token from the first
// line of standard input, prints "listening 127.0.0.1 PORT" and serves until
// standard input closes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "server/AnalysisServer.h"
#include "server/FrameMemory.h"
#include "server/ServerOptions.h"
#include "tesktransport/SocketTransport.h"

namespace {

// The first line of standard input, read byte by byte so nothing after it
// is consumed; nullopt at end of input before a newline.
std::optional<std::string> ReadTokenLine() {
  std::string line;
  for (;;) {
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got <= 0) return std::nullopt;
    if (byte == '\n') return line;
    if (line.size() >= 4096) return std::nullopt;
    line.push_back(byte);
  }
}

// Every connection is a descriptor; the usual soft limit of 1024 would stop
// the server long before its own connection cap.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The kernel grows a threaded process's descriptor table by waiting out an
// RCU grace period, tens of milliseconds, on the thread that opens the
// descriptor: here the I/O thread in mid-accept, with every client waiting
// behind it. Grown once before serving, the table holds the connection cap.
void ReserveDescriptorTable() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  constexpr rlim_t kWanted = zentari::server::kMaxConnections + zentari::server::kMaxGreetingConnections + 256;
  const rlim_t highest = std::min(limit.rlim_cur, kWanted) - 1;
  const int placeholder = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(highest));
  if (placeholder >= 0) close(placeholder);
}

void WaitForEndOfInput() {
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

constexpr const char* kUsage =
    "usage: \"Zentari Analysis Server.exe\" [--port N] [--trk PATH] [--start-delay-ms N] "
    "[--frame-interval-ms N] [--progress-file PATH] [--request-log PATH] [--refuse-jobs N] < token\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  std::string error;
  const auto options = zentari::server::ParseServerOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "Zentari Analysis Server: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  auto token = ReadTokenLine();
  if (token && !token->empty() && token->back() == '\r') token->pop_back();
  if (!token || token->empty()) {
    std::fprintf(stderr, "Zentari Analysis Server: no launch token on the first line of standard input\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  ReserveDescriptorTable();
  zentari::server::KeepFreedFrameMemory();

  const auto transport = tesktransport::SocketTransport::Create();
  const auto server = std::make_shared<zentari::server::AnalysisServer>(transport, *options, *token);
  std::uint16_t port = 0;
  try {
    port = server->Start();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "Zentari Analysis Server: cannot listen: %s\n", failure.what());
    return 1;
  }
  std::printf("listening 127.0.0.1 %u\n", static_cast<unsigned>(port));
  std::fflush(stdout);

  WaitForEndOfInput();
  // Sessions may still be mid-reply; the process ends without unwinding them.
  std::_Exit(0);
}
