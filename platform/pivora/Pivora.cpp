#include "pivora/Pivora.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pivora/PivoraTesting.h"
#include "teskcore/utility/TextConversion.h"

extern char** environ;

namespace pivora {
namespace {

using pivoramanager::serverregistrationprotocol::ServerConnection;

constexpr std::chrono::seconds kListeningWait{10};
constexpr std::chrono::seconds kExitWait{5};

struct LaunchedServer {
  pid_t pid = -1;
  int stdin_fd = -1;  // kept open: the server ends when it closes
  std::uint16_t port = 0;
};

struct LinkState {
  std::mutex mutex;
  std::map<teskcore::utility::UTF16String, LaunchedServer> servers;
  std::vector<std::string> extra_arguments;
  std::optional<testing::ScriptedConnection> script;
  bool link_failure = false;
  std::atomic<int> launches{0};
  std::atomic<int> requests{0};
  std::atomic<int> spawns{0};
  std::atomic<std::int64_t> next_connection{1};
};

// Never destroyed: detached callback threads may still reach it at exit.
LinkState& State() {
  static LinkState* state = new LinkState();
  return *state;
}

std::string MakeLaunchToken() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int word = 0; word < 8; ++word) {  // 256 bits
    const std::uint32_t bits = random();
    for (int shift = 28; shift >= 0; shift -= 4) token.push_back(kHex[(bits >> shift) & 0xF]);
  }
  return token;
}

bool IsRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

void EndServer(LaunchedServer& server) {
  if (server.stdin_fd >= 0) close(server.stdin_fd);
  server.stdin_fd = -1;
  if (server.pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  int status = 0;
  while (waitpid(server.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.pid = -1;
}

// The port from "listening 127.0.0.1 PORT", or 0 when the line does not come.
std::uint16_t ReadListeningPort(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kListeningWait;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd watched{fd, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    char byte = 0;
    const ssize_t got = read(fd, &byte, 1);
    if (got <= 0) return 0;
    if (byte == '\n') break;
    if (line.size() > 256) return 0;
    line.push_back(byte);
  }
  static constexpr std::string_view kPrefix = "listening 127.0.0.1 ";
  if (line.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  unsigned port = 0;
  const char* first = line.data() + kPrefix.size();
  const char* last = line.data() + line.size();
  const auto [end, error] = std::from_chars(first, last, port);
  if (error != std::errc() || end != last || port == 0 || port > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(port);
}

void CallBackLater(ServerConnectionCallback callback, ServerConnection connection, std::chrono::milliseconds delay) {
  std::thread([callback = std::move(callback), connection = std::move(connection), delay] {
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    try {
      callback(connection);
    } catch (...) {
      // A callback's failure is its own; the link service goes on.
    }
  }).detach();
}

// Starts the server; the pid and both pipe ends, or nullopt.
struct Spawned {
  pid_t pid;
  int stdin_fd;
  int stdout_fd;
};
std::optional<Spawned> Spawn(const std::string& path, const std::vector<std::string>& extra) {
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return std::nullopt;
  }
  std::vector<std::string> arguments{path, "--port", "0"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  if (failed != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return std::nullopt;
  }
  return Spawned{pid, to_child[1], from_child[0]};
}

}  // namespace

std::shared_ptr<tesktransport::SocketTransport> GetSharedTransport() {
  static auto* transport = new std::shared_ptr<tesktransport::SocketTransport>(tesktransport::SocketTransport::Create());
  return *transport;
}

std::shared_ptr<tesktransport::Session> LaunchPivoraManager(
    const std::shared_ptr<tesktransport::SocketTransport>& /*transport*/) {
  LinkState& state = State();
  state.launches.fetch_add(1);
  {
    const std::lock_guard lock(state.mutex);
    if (state.link_failure) throw LinkError("the link manager could not be launched");
  }
  return tesktransport::Session::CreateLocal();
}

std::int64_t CreateNamedServerConnection(const teskcore::utility::UTF16String& name,
                                         const teskcore::utility::UTF16String& path,
                                         const teskcore::utility::UTF16String& /*options*/,
                                         ServerConnectionCallback callback) {
  LinkState& state = State();
  state.requests.fetch_add(1);
  const std::int64_t connection_id = state.next_connection.fetch_add(1);
  std::unique_lock lock(state.mutex);
  if (state.script) {
    const testing::ScriptedConnection script = *state.script;
    lock.unlock();
    if (script.kind == testing::ScriptedConnection::Kind::kRefuse) return 0;
    if (script.kind == testing::ScriptedConnection::Kind::kCallBack) {
      CallBackLater(std::move(callback), {script.host, script.port}, script.delay);
    }
    return connection_id;
  }
  if (const auto found = state.servers.find(name); found != state.servers.end()) {
    if (found->second.port != 0 && IsRunning(found->second.pid)) {
      CallBackLater(std::move(callback), {"127.0.0.1", found->second.port}, std::chrono::milliseconds(0));
      return connection_id;
    }
    EndServer(found->second);
    state.servers.erase(found);
  }
  const std::vector<std::string> extra = state.extra_arguments;
  lock.unlock();

  static const bool pipes_quiet = [] {
    std::signal(SIGPIPE, SIG_IGN);  // a server that died must not end us
    return true;
  }();
  (void)pipes_quiet;
  const auto spawned = Spawn(teskcore::utility::UTF16to8(path), extra);
  if (!spawned) return 0;
  state.spawns.fetch_add(1);
  const std::string token = MakeLaunchToken();
  const std::string line = token + "\n";
  [[maybe_unused]] const ssize_t written = write(spawned->stdin_fd, line.data(), line.size());
  {
    const std::lock_guard relock(state.mutex);
    state.servers[name] = LaunchedServer{spawned->pid, spawned->stdin_fd, 0};
  }
  std::thread([callback = std::move(callback), name, token, spawned = *spawned] {
    const std::uint16_t port = ReadListeningPort(spawned.stdout_fd);
    close(spawned.stdout_fd);
    LinkState& link_state = State();
    if (port != 0) {
      GetSharedTransport()->SetEndpointToken(port, token);
      const std::lock_guard servers_lock(link_state.mutex);
      if (const auto found = link_state.servers.find(name);
          found != link_state.servers.end() && found->second.pid == spawned.pid) {
        found->second.port = port;
      }
    } else {
      // Dead or silent: a silent one is ended, so nothing is left behind.
      kill(spawned.pid, SIGKILL);
      const std::lock_guard servers_lock(link_state.mutex);
      if (const auto found = link_state.servers.find(name);
          found != link_state.servers.end() && found->second.pid == spawned.pid) {
        EndServer(found->second);
        link_state.servers.erase(found);
      }
    }
    try {
      callback({"127.0.0.1", port});
    } catch (...) {
    }
  }).detach();
  return connection_id;
}

namespace testing {

void SetExtraServerArguments(std::vector<std::string> arguments) {
  const std::lock_guard lock(State().mutex);
  State().extra_arguments = std::move(arguments);
}

void SetScriptedConnection(std::optional<ScriptedConnection> script) {
  const std::lock_guard lock(State().mutex);
  State().script = std::move(script);
}

void SetLinkFailure(bool fail) {
  const std::lock_guard lock(State().mutex);
  State().link_failure = fail;
}

int LaunchCount() { return State().launches.load(); }
int ConnectionRequestCount() { return State().requests.load(); }
int SpawnCount() { return State().spawns.load(); }

void StopServers() {
  std::map<teskcore::utility::UTF16String, LaunchedServer> servers;
  {
    const std::lock_guard lock(State().mutex);
    servers.swap(State().servers);
  }
  for (auto& [name, server] : servers) EndServer(server);
}

void Reset() {
  StopServers();
  LinkState& state = State();
  {
    const std::lock_guard lock(state.mutex);
    state.extra_arguments.clear();
    state.script.reset();
    state.link_failure = false;
  }
  state.launches.store(0);
  state.requests.store(0);
  state.spawns.store(0);
}

}  // namespace testing
}  // namespace pivora
