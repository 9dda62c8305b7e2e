#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "teskcore/serialization/Variant.h"
#include "tesktransport/Session.h"
#include "tesktransport/SocketTransport.h"

namespace vistrel::support {

// An analysis server inside the test process, on loopback, answering each
// method as scripted and recording every request. Unscripted methods get
// plausible answers (present, process id 4242, a fixed job GUID, state 0).
class ScriptedAnalysisServer {
 public:
  struct Request {
    std::string method;
    teskcore::serialization::Variant params;
  };

  static constexpr char kJobGuidText[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

  // Registers its launch token for its port with `client_transport`, so a
  // ClientStart there is welcomed.
  explicit ScriptedAnalysisServer(const std::shared_ptr<tesktransport::SocketTransport>& client_transport);
  ~ScriptedAnalysisServer();
  ScriptedAnalysisServer(const ScriptedAnalysisServer&) = delete;
  ScriptedAnalysisServer& operator=(const ScriptedAnalysisServer&) = delete;

  std::uint16_t port() const { return port_; }

  // {"id", "value": value}.
  void SetValue(const std::string& method, boost::any value);
  // {"id"} with no "value".
  void SetNoValue(const std::string& method);
  void SetError(const std::string& method, std::int32_t code, const std::string& message);
  // This payload, as it stands, instead of a reply (need not be JSON).
  void SetRaw(const std::string& method, std::string payload);
  // Closes the connection instead of answering.
  void SetClose(const std::string& method);
  void SetDelay(const std::string& method, std::chrono::milliseconds delay);
  // Replies wait until Release.
  void SetHold(const std::string& method, bool hold);
  void Release(const std::string& method);

  std::vector<Request> Requests() const;
  int CountOf(const std::string& method) const;
  // Waits (real time) until `method` has been asked `count` times.
  bool WaitForCount(const std::string& method, int count, std::chrono::milliseconds limit) const;

 private:
  struct Script {
    enum class Kind { kValue, kNoValue, kError, kRaw, kClose };
    Kind kind = Kind::kValue;
    boost::any value;
    std::int32_t code = 0;
    std::string message;
    std::string raw;
    std::chrono::milliseconds delay{0};
    bool hold = false;
  };
  struct Held {
    std::weak_ptr<tesktransport::Session> session;
    std::string payload;  // empty: close instead
  };

  Script& ScriptFor(const std::string& method);  // with mutex_ held
  void OnSession(const std::shared_ptr<tesktransport::Session>& session);
  void OnFrame(const std::shared_ptr<tesktransport::Session>& session, bool& welcomed, const std::string& frame);
  static void Deliver(const std::shared_ptr<tesktransport::Session>& session, const std::string& payload);

  std::shared_ptr<tesktransport::SocketTransport> transport_;
  std::uint16_t port_ = 0;
  std::string token_;
  mutable std::mutex mutex_;
  mutable std::condition_variable requested_;
  std::map<std::string, Script> scripts_;
  std::vector<Request> requests_;
  std::map<std::string, std::vector<Held>> held_;
};

}  // namespace vistrel::support
