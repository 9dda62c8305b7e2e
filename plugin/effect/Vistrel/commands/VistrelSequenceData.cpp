// The instance's sequence-data handle: made, filled with a state, flattened,
// copied flat and restored.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/FixedByteStream.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"
#include "plugin/effect/Vistrel/state/StringTable.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/effect/ReturnMessage.h"
#include "teskcore/threads/MainThread.h"

namespace vistrel {
namespace {

using qel::analysis::effect::ScopedHandleLock;

constexpr std::int32_t kNoSequenceMemory = -108;

// The states this module keeps in live handles, by address, each with the
// handle that holds it: resetup tells a live handle of its own from bytes
// that merely say "live" by looking their word up here, never by following it.
class HeldStates {
 public:
  static void Hold(const VistrelState* state, LF_Handle handle) {
    if (state == nullptr) return;
    const std::lock_guard lock(Mutex());
    Held()[Address(state)] = handle;
  }
  static void Let(const VistrelState* state) {
    const std::lock_guard lock(Mutex());
    Held().erase(Address(state));
  }
  static bool Holds(std::uint64_t word, LF_Handle handle) {
    const std::lock_guard lock(Mutex());
    const auto found = Held().find(word);
    return found != Held().end() && found->second == handle;
  }

 private:
  static std::uint64_t Address(const VistrelState* state) { return reinterpret_cast<std::uint64_t>(state); }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::map<std::uint64_t, LF_Handle>& Held() {
    static std::map<std::uint64_t, LF_Handle> held;
    return held;
  }
};

std::unique_ptr<VistrelState> FreshState(const LF_InData* in) {
  return std::make_unique<VistrelState>(in->width, in->height, in->pixel_aspect_ratio.num, in->pixel_aspect_ratio.den);
}

// What resetup finds in the handle it is given: a live handle of this
// module's own, left as it is, or the state the bytes hold.
struct HandedBack {
  bool own_live = false;
  std::unique_ptr<VistrelState> state;
};

// The state a handle handed back holds, read from its bytes: a fresh one,
// reported, when they are of another version or damaged; none for an
// instance that had none. Any handle but a live one of this module's is
// flat data whatever its `isFlat` byte says, and its `state` word no address.
HandedBack ReadSavedHandle(LF_InData* in, LF_OutData* out, LF_Handle flat) {
  const auto unreadable = [&](std::string_view key) {
    qel::analysis::ReportAnalysisStateError(in, out, key, false);
    return HandedBack{false, FreshState(in)};
  };
  const ScopedHandleLock lock(in, flat);
  const std::uint64_t size = in->utils->get_handle_size(flat);
  const char* bytes = static_cast<const char*>(lock.Data());
  if (bytes == nullptr || size < kSequenceHeaderSize) return unreadable(qel::analysis::kBadSerializedDataKey);
  EffectSequenceData header;
  std::memcpy(&header, bytes, sizeof header);
  if (header.isFlat == 0 && HeldStates::Holds(header.state, flat)) return {true, nullptr};
  const auto version = static_cast<std::int32_t>(header.formatVersion);
  if (version < static_cast<std::int32_t>(kOldestSavedStateVersion)) return unreadable(kVersionTooOldKey);
  if (version > static_cast<std::int32_t>(kSavedStateVersion)) return unreadable(kVersionTooNewKey);
  if (header.dataLength > size - kSequenceHeaderSize) return unreadable(qel::analysis::kBadSerializedDataKey);
  if (header.dataLength == 0) return {};
  const std::string_view payload(bytes + kSequenceHeaderSize, static_cast<std::size_t>(header.dataLength));
  const bool uncompressed = version >= 13 && header.isUncompressed != 0;
  std::unique_ptr<VistrelState> state = FreshState(in);
  if (StateBinaryConverter::TryReadState(version, in, out, payload, uncompressed, *state)) state = FreshState(in);
  return {false, std::move(state)};
}

}  // namespace

void VistrelEffect::NewSequenceDataHandle(std::uint64_t size) {
  const LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const std::string no_memory = GetStringTableText(in, kNoTrackingMemoryText);
  LF_Handle handle = nullptr;
  if (size <= std::numeric_limits<std::uint64_t>::max() - kSequenceHandleSlack) {
    handle = in->utils->new_handle(std::max<std::uint64_t>(size + kSequenceHandleSlack, kSequenceHandleMinimum));
  }
  void* block = handle != nullptr ? in->utils->lock_handle(handle) : nullptr;
  if (block == nullptr) {
    if (handle != nullptr) in->utils->dispose_handle(handle);
    qel::effect::WriteReturnMessage(in, out, no_memory);
    out->out_flags = LF_OutFlag_DISPLAY_ERROR_MESSAGE;
    throw kNoSequenceMemory;
  }
  std::memset(block, 0, kSequenceHandleMinimum);
  auto* header = static_cast<EffectSequenceData*>(block);
  header->formatVersion = kSavedStateVersion;
  header->dataLength = size;
  in->utils->unlock_handle(handle);
  out->sequence_data = handle;
}

void VistrelEffect::CreateAnalysisState(LF_Handle handle, bool /*flag*/) {
  const LF_InData* in = GetInData();
  const ScopedHandleLock lock(in, handle);
  auto* header = static_cast<EffectSequenceData*>(lock.Data());
  // A flattened handle holds data, never a state.
  if (header == nullptr || header->isFlat != 0) return;
  VistrelState* state = new (std::nothrow) VistrelState(in->width, in->height, in->pixel_aspect_ratio.num,
                                                       in->pixel_aspect_ratio.den);
  header->state = reinterpret_cast<std::uint64_t>(state);
  HeldStates::Hold(state, handle);
}

void VistrelEffect::DeleteAnalysisState(LF_Handle handle) {
  const ScopedHandleLock lock(GetInData(), handle);
  if (lock.Data() == nullptr) return;
  auto* header = static_cast<EffectSequenceData*>(lock.Data());
  const auto* state = reinterpret_cast<VistrelState*>(LiveStateAddress(*header));
  HeldStates::Let(state);
  delete state;
  header->state = 0;
}

void VistrelEffect::SequenceFlatten() { FlattenInto(false); }

void VistrelEffect::GetFlattenedSequenceData() { FlattenInto(true); }

void VistrelEffect::FlattenInto(bool keep_live) {
  const LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  // Held while the state is written and, for a flatten, until the state is
  // taken out of it: a state that cannot be read is not saved as none, nor
  // left behind by a disposal that cannot lock the handle.
  ScopedHandleLock live_lock(in, out->sequence_data);
  if (out->sequence_data != nullptr && live_lock.Data() == nullptr) throw kNoSequenceMemory;
  auto* live_header = static_cast<EffectSequenceData*>(live_lock.Data());
  VistrelState* state =
      live_header != nullptr ? reinterpret_cast<VistrelState*>(LiveStateAddress(*live_header)) : nullptr;
  bool uncompressed = ChooseDataCompression();
  const LF_Handle live = in->sequence_data;
  // A plain body goes straight into the new handle; a compressed one (or the
  // plain one a failing zlib falls back to) is made first.
  std::string payload;
  if (state != nullptr && !uncompressed) {
    uncompressed = StateBinaryConverter::WriteState(static_cast<std::int32_t>(kSavedStateVersion), *state, false,
                                                    payload);
  }
  const bool direct = state != nullptr && payload.empty() && uncompressed;
  const std::uint64_t size = direct ? StateBinaryConverter::PlainBodySize(*state) : payload.size();
  if (live == nullptr) return;
  NewSequenceDataHandle(size);
  std::exception_ptr failure;
  {
    const ScopedHandleLock lock(in, out->sequence_data);
    char* block = static_cast<char*>(lock.Data());
    if (block == nullptr) {
      failure = std::make_exception_ptr(kNoSequenceMemory);
    } else if (direct) {
      FixedByteStream body(block + kSequenceHeaderSize, static_cast<std::size_t>(size));
      try {
        StateBinaryConverter::WritePlainBody(*state, body);
        if (!body.Filled()) throw std::logic_error("the plain body's size was not foreseen");
      } catch (...) {
        failure = std::current_exception();
      }
    } else if (!payload.empty()) {
      std::memcpy(block + kSequenceHeaderSize, payload.data(), payload.size());
    }
    if (block != nullptr) {
      auto* header = reinterpret_cast<EffectSequenceData*>(block);
      header->isFlat = 1;
      header->isUncompressed = uncompressed ? 1 : 0;
    }
  }
  if (failure) {
    // The flat handle that could not be filled goes; the live one stays.
    in->utils->dispose_handle(out->sequence_data);
    out->sequence_data = live;
    std::rethrow_exception(failure);
  }
  if (keep_live) return;
  HeldStates::Let(state);
  delete state;
  if (live_header != nullptr) live_header->state = 0;
  live_lock = ScopedHandleLock();
  DisposeSequenceDataHandle(live);
}

void VistrelEffect::UnflattenSequenceData() {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const LF_Handle flat = in->sequence_data;
  if (flat == nullptr) {
    ResetSequenceData(false);
    return;
  }
  HandedBack handed_back = ReadSavedHandle(in, out, flat);
  if (handed_back.own_live) return;
  std::unique_ptr<VistrelState> state = std::move(handed_back.state);
  // The handle holds no state of this module's, whatever its header says, so
  // it goes without its `state` word being looked at.
  out->sequence_data = nullptr;
  in->utils->dispose_handle(flat);
  NewSequenceDataHandle(1);
  if (state && state->GetJob() && state->GetJob()->GetJobStage() > 0) {
    if (!state->GetJob()->IsJobValid(in, out)) {
      // Its temporary project goes with it; nothing else would delete it.
      try {
        state->GetJob()->End(in, out);
      } catch (...) {
      }
      state->SetJob(nullptr);
      if (teskcore::threads::CurrentThreadIsMainThread()) out->out_flags |= LF_OutFlag_FORCE_RERENDER;
    } else {
      state->SetSolveAfterAnalysis(true);
    }
  }
  const ScopedHandleLock lock(in, out->sequence_data);
  if (lock.Data() == nullptr) throw kNoSequenceMemory;  // the state goes with `state`
  HeldStates::Hold(state.get(), out->sequence_data);
  static_cast<EffectSequenceData*>(lock.Data())->state = reinterpret_cast<std::uint64_t>(state.release());
}

}  // namespace vistrel
