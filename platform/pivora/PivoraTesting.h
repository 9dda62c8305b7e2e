#pragma once
// Hooks for tests that play the link service's part.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pivora::testing {

// Arguments added after "--port 0" when a server is started.
void SetExtraServerArguments(std::vector<std::string> arguments);

// Answers CreateNamedServerConnection without starting anything.
struct ScriptedConnection {
  enum class Kind { kCallBack, kNeverCall, kRefuse };
  Kind kind = Kind::kCallBack;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the server could not be reached
  std::chrono::milliseconds delay{0};
};
void SetScriptedConnection(std::optional<ScriptedConnection> script);

// Makes LaunchPivoraManager throw LinkError.
void SetLinkFailure(bool fail);

int LaunchCount();             // LaunchPivoraManager calls
int ConnectionRequestCount();  // CreateNamedServerConnection calls
int SpawnCount();              // server processes started

// Ends every launched server (closing its standard input, then waiting for
// it) and forgets them.
void StopServers();

// All of the above back to the start.
void Reset();

}  // namespace pivora::testing
