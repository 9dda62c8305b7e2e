/*
 * Keeps, under one mutex, the entries open for each kind and a list of flagged problems. Open and
 * Close pair up on the same kind and key, and Outstanding turns what is left into readable lines.
 * The mutex is not recursive, so a method that holds it must not call another that locks.
 */
#include "lumora/host/Ledger.h"

namespace lumora::host {

const char* LedgerKindName(LedgerKind kind) {
  switch (kind) {
    case LedgerKind::kSuite: return "suite";
    case LedgerKind::kParamCheckout: return "parameter check-out";
    case LedgerKind::kSmartRequest: return "smart request";
    case LedgerKind::kSmartCheckout: return "smart check-out";
    case LedgerKind::kLock: return "handle lock";
    case LedgerKind::kWorld: return "world";
    case LedgerKind::kStreamRef: return "stream reference";
    case LedgerKind::kStreamValue: return "stream value";
    case LedgerKind::kKeyframeBatch: return "keyframe batch";
    case LedgerKind::kUndoGroup: return "undo group";
    case LedgerKind::kTempProject: return "temporary project";
    case LedgerKind::kHandle: return "handle";
  }
  return "?";
}

void Ledger::Open(LedgerKind kind, const std::string& key, const std::string& what) {
  const std::lock_guard lock(mutex_);
  // The multimap keeps duplicates: opening one key twice leaves two entries, and it takes two
  // calls of Close to clear them.
  open_[kind].emplace(key, what);
}

bool Ledger::Close(LedgerKind kind, const std::string& key) {
  const std::lock_guard lock(mutex_);
  auto& entries = open_[kind];
  const auto it = entries.find(key);
  if (it == entries.end()) return false;
  entries.erase(it);
  return true;
}

bool Ledger::IsOpen(LedgerKind kind, const std::string& key) const {
  const std::lock_guard lock(mutex_);
  // Uses find because operator[] would insert the kind and cannot be called in a const method.
  const auto it = open_.find(kind);
  return it != open_.end() && it->second.count(key) > 0;
}

void Ledger::CloseAll(LedgerKind kind) {
  const std::lock_guard lock(mutex_);
  open_[kind].clear();
}

void Ledger::Flag(const std::string& problem) {
  const std::lock_guard lock(mutex_);
  flags_.push_back(problem);
}

std::vector<std::string> Ledger::Outstanding(const std::vector<LedgerKind>& kinds) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto kind : kinds) {
    const auto it = open_.find(kind);
    if (it == open_.end()) continue;
    // Lines follow the order of `kinds`, then of the keys; the key itself is not printed, so
    // `what` must identify the entry.
    for (const auto& [key, what] : it->second) lines.push_back(std::string(LedgerKindName(kind)) + " " + what);
  }
  return lines;
}

std::vector<std::string> Ledger::Flags() const {
  const std::lock_guard lock(mutex_);
  // The copy is made under the lock, so later flags do not alter what the caller holds.
  return flags_;
}

void Ledger::ClearFlags() {
  const std::lock_guard lock(mutex_);
  flags_.clear();
}

const std::vector<LedgerKind>& Ledger::PerCommandKinds() {
  // kSmartRequest is neither here nor in PerRunKinds, so a check made with these two lists does
  // not report it.
  static const std::vector<LedgerKind> kinds = {
      LedgerKind::kParamCheckout, LedgerKind::kSmartCheckout, LedgerKind::kLock,
      LedgerKind::kStreamRef,     LedgerKind::kStreamValue,   LedgerKind::kKeyframeBatch,
      LedgerKind::kUndoGroup};
  return kinds;
}

const std::vector<LedgerKind>& Ledger::PerRunKinds() {
  static const std::vector<LedgerKind> kinds = {LedgerKind::kSuite, LedgerKind::kHandle, LedgerKind::kWorld,
                                                LedgerKind::kTempProject};
  return kinds;
}

}  // namespace lumora::host
