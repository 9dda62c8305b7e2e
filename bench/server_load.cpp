// The stand-in analysis server under the loads a hostile or broken client
// can put on it, one after another on one server process:
//   1. 2,000 connections that never greet;
//   2. 800 clients each sending all but the last byte of a greeting-sized
//      frame (just under the 4 KiB limit) and nothing more;
//   3. one greeted client asking for the results of a 2.6 MB job 400 times
//      without reading any;
//   4. 200 jobs created, run and fetched.
// Meanwhile another greeted client times "GetJobStatus" round trips every
// 2 ms. Prints the server's resident memory after each load, its peak, the
// round trips' median and largest, and a last JSON line of them.
//   server_load [--trk-frames 300] [--trk-points 400]
// Targets: peak resident <= 100 MB, status round trip <= 10 ms throughout.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/TrkCodec.h"
#include "tests/server/raw_connection.h"
#include "tests/support/command_line.h"

// POSIX leaves this declaration to the program. Launch passes it on so that the server inherits
// this process's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using vistrel::server_testing::RawConnection;
using clock_type = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: server_load [--trk-frames 300] [--trk-points 400]\n"
    "  Loads the stand-in analysis server beside this program and reports its memory and\n"
    "  another client's status round trips; the last line is JSON.\n";
constexpr const char* kToken = "server-load-token";

// Port 0 means the server did not start, which is what main tests. stdin_fd is held open for the
// whole run, because closing it is the signal for the server to end.
struct Server {
  pid_t pid = -1;
  int stdin_fd = -1;
  std::uint16_t port = 0;
};

// Starts the server beside this program with the token on its standard
// input; the port comes from its first line.
Server Launch(const std::string& program, const std::string& trk) {
  // to_child carries the token to the server's standard input, from_child its output back. Index 0
  // is the read end and index 1 the write end of each.
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  // Without this close the server would hold a write end of its own input pipe and never see it
  // end, so main's wait for it would not return.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::vector<std::string> args = {program, "--trk", trk};
  // argv points into the strings of args, which must stay alive and unchanged until the spawn; the
  // null pointer ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Server server;
  if (posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return {};
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  // With the parent's write end closed, the read loop below gets end of file if the server exits
  // before printing a line, instead of blocking for good.
  close(from_child[1]);
  server.stdin_fd = to_child[1];
  const std::string token_line = std::string(kToken) + "\n";
  if (write(server.stdin_fd, token_line.data(), token_line.size()) != static_cast<ssize_t>(token_line.size()))
    return {};
  std::string line;
  char c = 0;
  while (read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(from_child[0]);
  const std::string prefix = "listening 127.0.0.1 ";
  // rfind at position 0 tests for the prefix alone. What follows it is the port: a line ending in
  // 41234 gives 41234. Any other first line gives an empty Server.
  if (line.rfind(prefix, 0) != 0) return {};
  server.port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
  return server;
}

// VmRSS or VmHWM of the process, in MB.
double MemoryMb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
  }
  return -1.0;
}

std::string Hello() { return std::string("{\"token\":\"") + kToken + "\"}"; }

// The pieces are joined without escaping, so method must hold no quotes or backslashes and params
// must already be JSON. The same goes for the path in CreateJobParams.
std::string Request(std::uint64_t id, const std::string& method, const std::string& params) {
  return "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}";
}

// The array holds the call's three arguments in order: the input, the selector settings and the
// tracker settings. A duration of 12 in steps of 1/25 makes 300 frames, the default of
// --trk-frames.
std::string CreateJobParams(const std::string& trk) {
  return "[{\"ProjectPath\":\"" + trk +
         "\",\"SourceID\":\"00000000-0000-0000-0000-000000000000\",\"FieldType\":0,"
         "\"StartTime\":{\"value\":0,\"scale\":1},\"Duration\":{\"value\":12,\"scale\":1},"
         "\"StepTime\":{\"value\":1,\"scale\":25}},"
         "{\"max_count\":500,\"spacing\":10,\"half_winx\":7,\"half_winy\":7,\"border\":12,\"threshold\":0.01,"
         "\"min_eig\":0.0,\"max_eig\":1.0,\"presmoothing\":true,\"presmooth_factor\":1.0,\"eig_ratio_threshold\":0.0},"
         "{\"max_iterations\":20,\"tolerance_translation\":0.01,\"tolerance_affine\":0.01,\"pyramidal_levels\":3,"
         "\"half_win_x\":7,\"half_win_y\":7,\"color_correction_translation\":0,\"color_correction_affine\":0,"
         "\"affine_verification\":false,\"tolerance_color_lambda\":0.0,\"tolerance_color_delta\":0.0,"
         "\"tolerance_min_correlation\":0.9,\"tolerance_primary_color_threshold\":0.0,"
         "\"kill_tracks_shorter_than\":5}]";
}

// The "value" text of a reply, crudely: what follows "value": up to the end.
std::string ValueOf(const std::string& reply) {
  const auto at = reply.find("\"value\":");
  // 8 is the length of the searched text, quotes and colon included. A reply without it, such as
  // an error, gives an empty string.
  return at == std::string::npos ? std::string() : reply.substr(at + 8);
}

std::string CreateJob(RawConnection& client, std::uint64_t id, const std::string& trk) {
  client.SendFrame(Request(id, "CreateJob", CreateJobParams(trk)));
  const auto reply = client.ReadFrame(10s);
  if (!reply) return {};
  const std::string value = ValueOf(*reply);
  // The id is 36 characters between quotes, so a usable value has at least 38; substr(1, 36) drops
  // the opening quote and what follows the id. A short value such as null gives an empty id, as
  // does a timeout.
  return value.size() >= 38 ? value.substr(1, 36) : std::string();
}

// Takes the next frame as the answer without comparing ids, so the connection must have no reply
// outstanding. id is a reference, so the caller's later requests carry on from the last one used.
// State 4 ends in success and state 3 in failure; other states are asked again at once, paced by
// the round trip alone, up to 10,000 times.
bool PollToComplete(RawConnection& client, std::uint64_t& id, const std::string& job) {
  for (int i = 0; i < 10000; ++i) {
    client.SendFrame(Request(id++, "GetJobStatus", "[\"" + job + "\"]"));
    const auto reply = client.ReadFrame(10s);
    if (!reply) return false;
    if (reply->find("\"jobState\":4") != std::string::npos) return true;
    if (reply->find("\"jobState\":3") != std::string::npos) return false;
  }
  return false;
}

// Times status round trips on its own greeted connection until stopped.
class StatusProbe {
 public:
  StatusProbe(std::uint16_t port, std::string job) : connection_(port), job_(std::move(job)) {
    connection_.SendFrame(Hello());
    ok_ = connection_.ReadFrame(5s).has_value();
    // Started last, once the greeting's outcome is in ok_. The thread reads ok_ without a lock,
    // which holds because nothing writes it afterwards.
    thread_ = std::thread([this] { Run(); });
  }
  ~StatusProbe() { Stop(); }
  // May be called twice, as main and the destructor do: joinable() is false after the first join.
  // It can wait up to 10 s if the thread is still expecting a reply.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  struct Figures {
    double median = -1.0, p99 = -1.0, largest = -1.0;
    std::size_t count = 0;
  };
  // Median, 99th percentile and largest round trip so far, in ms; resets.
  Figures TakeFigures() {
    const std::lock_guard lock(mutex_);
    // The samples are moved out under the lock, so each one is counted in a single load's figures.
    // With 200 samples the median is index 100 and the 99th percentile index 198. Without samples
    // the figures stay at -1 with a count of 0.
    std::vector<double> t = std::move(times_);
    times_.clear();
    if (t.empty()) return {};
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 99 / 100)], t.back(), t.size()};
  }
  bool Failed() const { return !ok_ || failed_; }

 private:
  void Run() {
    // Starts at 1,073,741,824, well away from the ids main counts up from 1.
    std::uint64_t id = 1u << 30;
    while (!stop_ && ok_) {
      const auto start = clock_type::now();
      connection_.SendFrame(Request(id++, "GetJobStatus", "[\"" + job_ + "\"]"));
      // One reply missing for 10 s ends the probe for good: failed_ stays set, and later loads get
      // no new samples.
      if (!connection_.ReadFrame(10s)) {
        failed_ = true;
        return;
      }
      const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
      {
        // The lock covers the push alone, so TakeFigures does not have to wait out the sleep
        // below. The sleep is outside the timed span too, so requests are a round trip plus 2 ms
        // apart.
        const std::lock_guard lock(mutex_);
        times_.push_back(ms);
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  RawConnection connection_;
  std::string job_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::vector<double> times_;
  // Declared after the members Run uses. The destructor joins it before any of them is destroyed.
  std::thread thread_;
};

// Lifts the soft limit to the hard one, since the first load alone holds 2,000 sockets. A refusal
// is not reported.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t frames = 300, points = 400;
  vistrel::support::CommandLine line(argc, argv, "server_load", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    bool ok = true;
    if (line.is("--trk-frames")) ok = line.number(frames);
    else if (line.is("--trk-points")) ok = line.number(points);
    else return line.unknown();
    if (!ok) return line.failed();
  }
  // The product is taken in 64 bits: 100,000 x 100,000 would overflow 32 bits and could pass the
  // test. The limit is 16,777,216 cells.
  if (frames < 1 || points < 1 || static_cast<std::int64_t>(frames) * points > (1 << 24))
    return line.fail("the track file must have 1 to 2^24 cells");
  // Both calls come before Launch because the server inherits the descriptor limit and the ignored
  // signal. With SIGPIPE ignored, writing to a closed connection returns an error instead of
  // ending this program.
  RaiseDescriptorLimit();
  signal(SIGPIPE, SIG_IGN);

  // Resolved from the running executable, so the server is found whatever the working directory.
  // The process id in the track file's name keeps simultaneous runs apart.
  const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string trk = (std::filesystem::temp_directory_path() /
                           ("vistrel-server-load-" + std::to_string(getpid()) + ".trk")).string();
  zentari::trk::Table table;
  table.end_frame = frames;
  table.points = points;
  table.cells.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(points));
  // Cells go frame by frame, so the first `points` of them are frame 0 and carry the 1 in their
  // third member. Cell 2,000 is placed at 80.25, 920.5.
  for (std::size_t i = 0; i < table.cells.size(); ++i)
    table.cells[i] = {static_cast<float>(i % 1920) + 0.25f, static_cast<float>(i % 1080) + 0.5f,
                      i < static_cast<std::size_t>(points) ? 1 : 0, 0};
  if (!zentari::trk::WriteFile(trk, table)) {
    std::fprintf(stderr, "server_load: cannot write %s\n", trk.c_str());
    return 1;
  }
  const Server server = Launch((here / "Zentari Analysis Server.exe").string(), trk);
  if (server.port == 0) {
    std::fprintf(stderr, "server_load: the analysis server beside the program did not start\n");
    return 1;
  }

  RawConnection control(server.port);
  control.SendFrame(Hello());
  control.ReadFrame(5s);
  std::uint64_t id = 1;
  // Created on the control connection but polled on the probe's own, so the timed connection
  // carries nothing besides its greeting and the status requests.
  const std::string probe_job = CreateJob(control, id++, trk);
  StatusProbe probe(server.port, probe_job);
  std::printf("server %d on port %u, %.1f MB resident at rest\n", server.pid, server.port,
              MemoryMb(server.pid, "VmRSS:"));

  struct Phase {
    const char* name;
    double rss_mb;
    StatusProbe::Figures rtt;
  };
  std::vector<Phase> phases;
  // Must be called while the load's connections are still in scope, or the memory of a load
  // already released would be read. The figures reach back to the previous call, so they include
  // the time spent building the load up.
  const auto record = [&](const char* name) {
    std::this_thread::sleep_for(200ms);  // round trips while the load stands
    const StatusProbe::Figures rtt = probe.TakeFigures();
    phases.push_back({name, MemoryMb(server.pid, "VmRSS:"), rtt});
    std::printf("%-28s %7.1f MB resident; %zu status round trips: median %.3f ms, p99 %.3f ms, largest %.3f ms\n",
                name, phases.back().rss_mb, rtt.count, rtt.median, rtt.p99, rtt.largest);
  };

  // 1. Idle connections, opened in quick succession and held.
  {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 2000; ++i) idle.push_back(std::make_unique<RawConnection>(server.port));
    record("2000 idle connections");
  }
  // 2. Greeting-sized frames that never end.
  {
    std::vector<std::unique_ptr<RawConnection>> half;
    // EncodeFrame wraps 4,000 bytes, and the last byte of the result is held back, so the server
    // has to keep each partial frame and wait. Over 800 clients that is about 3.2 MB of payload.
    const std::string frame = tesktransport::EncodeFrame(std::string(4000, 'x'));
    for (int i = 0; i < 800; ++i) {
      half.push_back(std::make_unique<RawConnection>(server.port));
      half.back()->SendBytes(frame.substr(0, frame.size() - 1));
    }
    record("800 half-sent greetings");
  }
  // 3. One client asking for results again and again, reading none.
  bool greedy_closed = false;
  {
    RawConnection greedy(server.port);
    greedy.SendFrame(Hello());
    greedy.ReadFrame(5s);
    const std::string job = CreateJob(greedy, id++, trk);
    PollToComplete(greedy, id, job);
    // The requests are joined and sent in one go, with no reply read in between. If the server
    // queued all 400 answers of 2.6 MB, it would hold about 1 GB, ten times the target.
    std::string requests;
    for (int i = 0; i < 400; ++i) requests += tesktransport::EncodeFrame(Request(id++, "GetJobResults", "[\"" + job + "\"]"));
    greedy.SendBytes(requests);
    record("400 unread result fetches");
    // Asked after the memory is recorded, as the wait can last 30 s. Round trips made during it
    // count towards the next load.
    greedy_closed = greedy.ClosedByPeer(30s);
  }
  // 4. Jobs run and fetched, one after another.
  int jobs_fetched = 0;
  {
    RawConnection worker(server.port);
    worker.SendFrame(Hello());
    worker.ReadFrame(5s);
    for (int j = 0; j < 200; ++j) {
      const std::string job = CreateJob(worker, id++, trk);
      // A job that cannot be created or completed is skipped; it shows as a lower count in
      // jobs_fetched.
      if (job.empty() || !PollToComplete(worker, id, job)) continue;
      worker.SendFrame(Request(id++, "GetJobResults", "[\"" + job + "\"]"));
      if (const auto results = worker.ReadFrame(30s); results && results->find("FeaturesVector") != std::string::npos)
        ++jobs_fetched;
    }
    record("200 jobs run and fetched");
  }
  // Stopped while the server still runs, since a request cut off by its exit would be reported as
  // a probe failure. The peak is read before the exit too, while the process still has its memory
  // figures.
  probe.Stop();
  const double peak = MemoryMb(server.pid, "VmHWM:");
  // Starting from 0 keeps the -1 of a load without samples out of the result. The three maxima are
  // independent and may come from different loads.
  double worst_rtt = 0.0, worst_median = 0.0, worst_p99 = 0.0;
  for (const Phase& p : phases) {
    worst_rtt = std::max(worst_rtt, p.rtt.largest);
    worst_median = std::max(worst_median, p.rtt.median);
    worst_p99 = std::max(worst_p99, p.rtt.p99);
  }
  std::printf("peak resident %.1f MB; the unread client %s; %d of 200 jobs fetched; probe %s\n", peak,
              greedy_closed ? "was closed" : "was NOT closed", jobs_fetched, probe.Failed() ? "FAILED" : "ok");

  close(server.stdin_fd);  // the server ends when its standard input closes
  int status = 0;
  // Waits for the exit, so the track file is removed after the server has finished with it.
  waitpid(server.pid, &status, 0);
  std::filesystem::remove(trk);
  // The entries are picked by position, so the order of the record calls above decides which load
  // each figure is printed under.
  std::printf(
      "{\"idle_rss_mb\":%.1f,\"half_greeting_rss_mb\":%.1f,\"unread_fetch_rss_mb\":%.1f,\"jobs_rss_mb\":%.1f,"
      "\"peak_rss_mb\":%.1f,\"unread_client_closed\":%s,\"jobs_fetched\":%d,\"status_rtt_median_ms\":%.3f,"
      "\"status_rtt_p99_ms\":%.3f,\"status_rtt_max_ms\":%.3f,\"probe_ok\":%s}\n",
      phases[0].rss_mb, phases[1].rss_mb, phases[2].rss_mb, phases[3].rss_mb, peak, greedy_closed ? "true" : "false",
      jobs_fetched, worst_median, worst_p99, worst_rtt, probe.Failed() ? "false" : "true");
  // Only a failed probe gives status 1; missed memory or round trip targets have to be read from
  // the figures.
  return probe.Failed() ? 1 : 0;
}
