// Internal: the suite tables and callback tables the Host hands out.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Records.h"
#include "lumora/host/Host.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::host::detail {

using SuiteMap = std::map<std::pair<std::string, int32_t>, const void*>;

void AddEffectSuites(SuiteMap& map);
void AddAnalysisSuites(SuiteMap& map);
void AddLayerSuites(SuiteMap& map);
void AddStreamSuites(SuiteMap& map);
void AddPennixSuites(SuiteMap& map);
const SuiteMap& AllSuites();

const LF_UtilityCallbacks* UtilityCallbacks();
LF_HostCallbacks HostCallbacks();

// A new handle holding `text` and its terminating zero, opened in the ledger
// as `what`; null when memory cannot hold it. Disposed by the effect, or by
// DisposeTextHandle when the call that made it fails after all.
LF_Handle NewTextHandle(const std::u16string& text, const std::string& what);
void DisposeTextHandle(LF_Handle h);

constexpr int kMaxSlots = 40;

template <int I>
LF_Err Unserved() {
  Host::Current().Log().Record("not implemented: slot " + std::to_string(I));
  return LF_Err_NOT_IMPLEMENTED;
}

template <int... I>
constexpr std::array<LF_ReservedEntry, sizeof...(I)> MakeUnserved(std::integer_sequence<int, I...>) {
  return {&Unserved<I>...};
}

// Puts the "not implemented" stub of its index into every slot; the caller
// then sets the slots it serves.
template <typename Suite>
void FillUnserved(Suite& suite) {
  static_assert(sizeof(Suite) % sizeof(LF_ReservedEntry) == 0 && sizeof(Suite) / sizeof(LF_ReservedEntry) <= kMaxSlots);
  static const auto stubs = MakeUnserved(std::make_integer_sequence<int, kMaxSlots>{});
  std::memcpy(static_cast<void*>(&suite), stubs.data(), sizeof(Suite));
}

// One static table per suite: unserved stubs everywhere, then the served
// slots that `setup` sets.
template <typename Suite, typename Setup>
const Suite* MakeSuite(Setup setup) {
  static Suite suite = [&] {
    Suite s;
    FillUnserved(s);
    setup(s);
    return s;
  }();
  return &suite;
}

// Counts the suite function as the stand-in's work, serialises it (the
// composition has one writer at a time, whichever host thread calls), logs it
// and checks injection; returns early with the injected code before any side
// effect.
#define LUMORA_ENTER(name, version, index)                                                          \
  const ::teskcore::testing::ScopedStandInWork stand_in_work_;                                      \
  const std::lock_guard<std::recursive_mutex> suite_lock_(::lumora::host::Host::Current().SuiteMutex()); \
  if (const LF_Err injected_ =                                                                      \
          ::lumora::host::Host::Current().Enter(::lumora::host::SuiteCall(name, version, index)))   \
  return injected_

// As LUMORA_ENTER for a function that can answer success with nothing: sets
// the bool `none` it declares when FailureInjector::AnswerNone chose the call.
#define LUMORA_ENTER_OR_NONE(name, version, index, none)                                            \
  const ::teskcore::testing::ScopedStandInWork stand_in_work_;                                      \
  const std::lock_guard<std::recursive_mutex> suite_lock_(::lumora::host::Host::Current().SuiteMutex()); \
  bool none = false;                                                                                \
  if (const LF_Err injected_ = ::lumora::host::Host::Current().Enter(                               \
          ::lumora::host::SuiteCall(name, version, index), none))                                   \
  return injected_

}  // namespace lumora::host::detail
