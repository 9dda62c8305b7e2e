// What the plug-in holds of the host. Per-command kinds must be back to zero
// when a command ends; suites, handles, worlds and temporary projects when
// the run ends (a suite may be held from one command to the next: a camera
// solve holds one for its whole life). Misuse (disposing a lent world, checking out an unrequested id, an
// unknown handle) is flagged at once.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::host {

enum class LedgerKind {
  kSuite,
  kParamCheckout,
  kSmartRequest,   // ids requested in smart pre-render
  kSmartCheckout,  // ids checked out in smart render
  kLock,
  kWorld,
  kStreamRef,
  kStreamValue,
  kKeyframeBatch,
  kUndoGroup,
  kTempProject,
  kHandle,
};

const char* LedgerKindName(LedgerKind kind);

class Ledger {
 public:
  // `key` tells entries of one kind apart; `what` is the readable name.
  void Open(LedgerKind kind, const std::string& key, const std::string& what);
  // False (and nothing changes) when no such entry is open.
  bool Close(LedgerKind kind, const std::string& key);
  bool IsOpen(LedgerKind kind, const std::string& key) const;
  void CloseAll(LedgerKind kind);
  void Flag(const std::string& problem);

  // One line per open entry of these kinds: "<kind> <what>".
  std::vector<std::string> Outstanding(const std::vector<LedgerKind>& kinds) const;
  std::vector<std::string> Flags() const;
  void ClearFlags();

  static const std::vector<LedgerKind>& PerCommandKinds();
  static const std::vector<LedgerKind>& PerRunKinds();

 private:
  mutable std::mutex mutex_;
  std::map<LedgerKind, std::multimap<std::string, std::string>> open_;
  std::vector<std::string> flags_;
};

}  // namespace lumora::host
