// The instance's sequence-data handle: made, filled with a state, flattened,
// copied flat and restored.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/FixedByteStream.h"
#include "plugin/effect/Vistrel/SequenceHeader.h"
#include "plugin/effect/Vistrel/StateBinaryConverter.h"
#include "plugin/effect/Vistrel/StringTable.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/effect/ReturnMessage.h"
#include "teskcore/threads/MainThread.h"

namespace vistrel {
namespace {

using qel::analysis::effect::ScopedHandleLock;

// Thrown as a plain std::int32_t, so a handler for std::exception does not catch it.
constexpr std::int32_t kNoSequenceMemory = -108;

}  // namespace

// Allocates, locks, fills in the header, unlocks, and only then publishes the handle in
// out->sequence_data. A throw therefore leaves out->sequence_data as it was, which FlattenInto
// relies on to keep the live handle. The caller still has to dispose of any handle it replaces.
void VistrelEffect::NewSequenceDataHandle(std::uint64_t size) {
  const LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const std::string no_memory = GetStringTableText(in, kNoTrackingMemoryText);
  LF_Handle handle = nullptr;
  // Guards the addition below: with size 2^64 - 1 the sum would wrap to kSequenceHandleSlack - 1,
  // giving a tiny block whose header claims a huge body. A refused size leaves handle null and
  // takes the same path as a failed allocation.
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
  // The std::max above makes the block at least this long, so the clear stays inside it. It also
  // leaves state and isFlat at zero, meaning a live handle without a state; body bytes beyond the
  // minimum are not cleared.
  std::memset(block, 0, kSequenceHandleMinimum);
  auto* header = static_cast<EffectSequenceData*>(block);
  header->formatVersion = kSavedStateVersion;
  header->dataLength = size;
  in->utils->unlock_handle(handle);
  out->sequence_data = handle;
}

// The header keeps the state as an integer that owns the object, and DeleteAnalysisState frees it.
// A state already in the header is overwritten, not freed. If the nothrow allocation fails, zero
// is stored, so readers must accept a handle without a state.
void VistrelEffect::CreateAnalysisState(LF_Handle handle, bool /*flag*/) {
  const LF_InData* in = GetInData();
  VistrelState* state = new (std::nothrow) VistrelState(in->width, in->height, in->pixel_aspect_ratio.num,
                                                       in->pixel_aspect_ratio.den);
  const ScopedHandleLock lock(in, handle);
  if (lock.Data() == nullptr) {
    delete state;
    return;
  }
  static_cast<EffectSequenceData*>(lock.Data())->state = reinterpret_cast<std::uint64_t>(state);
}

void VistrelEffect::DeleteAnalysisState(LF_Handle handle) {
  const ScopedHandleLock lock(GetInData(), handle);
  if (lock.Data() == nullptr) return;
  auto* header = static_cast<EffectSequenceData*>(lock.Data());
  delete reinterpret_cast<VistrelState*>(header->state);
  // Zeroing the field makes a second call harmless, because deleting a null pointer does nothing.
  header->state = 0;
}

void VistrelEffect::SequenceFlatten() { FlattenInto(false); }

void VistrelEffect::GetFlattenedSequenceData() { FlattenInto(true); }

// Builds a flat copy of the live state in a new handle. The live handle is given up only after the
// copy is complete, so a failure on the way leaves the instance with its state. With no state, the
// flat handle has dataLength 0, which UnflattenSequenceData restores as no state.
void VistrelEffect::FlattenInto(bool keep_live) {
  const LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  VistrelState* state = GetVistrelState();
  // True means the body is stored plain. The value can still change below, when WriteState reports
  // which form it really produced, and the final value goes into isUncompressed for the reader.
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
  // The direct path has to know its exact length before the handle exists. Filled() later checks
  // that forecast: if 1000 bytes were foreseen and 996 written, the copy is rejected instead of
  // being saved with four stray bytes.
  const std::uint64_t size = direct ? StateBinaryConverter::PlainBodySize(*state) : payload.size();
  if (live == nullptr) return;
  NewSequenceDataHandle(size);
  std::exception_ptr failure;
  {
    const ScopedHandleLock lock(in, out->sequence_data);
    char* block = static_cast<char*>(lock.Data());
    if (direct) {
      FixedByteStream body(block + kSequenceHeaderSize, static_cast<std::size_t>(size));
      try {
        StateBinaryConverter::WritePlainBody(*state, body);
        if (!body.Filled()) throw std::logic_error("the plain body's size was not foreseen");
      } catch (...) {
        // The exception is held until the block closes, so that the handle is unlocked before it
        // is disposed of.
        failure = std::current_exception();
      }
    } else if (!payload.empty()) {
      std::memcpy(block + kSequenceHeaderSize, payload.data(), payload.size());
    }
    auto* header = reinterpret_cast<EffectSequenceData*>(block);
    header->isFlat = 1;
    header->isUncompressed = uncompressed ? 1 : 0;
  }
  if (failure) {
    // The flat handle that could not be filled goes; the live one stays.
    in->utils->dispose_handle(out->sequence_data);
    out->sequence_data = live;
    std::rethrow_exception(failure);
  }
  if (!keep_live) DisposeSequenceDataHandle(live);
}

// Turns a flat handle back into a live one. Unreadable headers and versions out of range are
// reported and replaced by a fresh state, so the instance stays usable. The state is parsed
// completely before the old handle is released, since the payload view points into that handle.
void VistrelEffect::UnflattenSequenceData() {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const LF_Handle flat = in->sequence_data;
  if (flat == nullptr) {
    ResetSequenceData(false);
    return;
  }
  // Owned until the new handle holds it.
  std::unique_ptr<VistrelState> state;
  const auto fresh = [in] {
    return std::make_unique<VistrelState>(in->width, in->height, in->pixel_aspect_ratio.num,
                                          in->pixel_aspect_ratio.den);
  };
  {
    const ScopedHandleLock lock(in, flat);
    const std::uint64_t size = in->utils->get_handle_size(flat);
    auto* header = static_cast<EffectSequenceData*>(lock.Data());
    if (header == nullptr || size < kSequenceHeaderSize) {
      qel::analysis::ReportAnalysisStateError(in, out, qel::analysis::kBadSerializedDataKey, false);
      state = fresh();
    } else {
      // A handle that is not flat already holds a live state, so it is left untouched.
      if (header->isFlat == 0) return;
      // A pointer value stored in flat data refers to no object here; clearing it keeps later code
      // from deleting it.
      header->state = 0;
      const auto version = static_cast<std::int32_t>(header->formatVersion);
      if (version < static_cast<std::int32_t>(kOldestSavedStateVersion)) {
        qel::analysis::ReportAnalysisStateError(in, out, kVersionTooOldKey, false);
        state = fresh();
      } else if (version > static_cast<std::int32_t>(kSavedStateVersion)) {
        qel::analysis::ReportAnalysisStateError(in, out, kVersionTooNewKey, false);
        state = fresh();
      } else if (header->dataLength > size - kSequenceHeaderSize) {
        qel::analysis::ReportAnalysisStateError(in, out, qel::analysis::kBadSerializedDataKey, false);
        state = fresh();
      } else if (header->dataLength != 0) {
        const std::string_view payload(reinterpret_cast<const char*>(header) + kSequenceHeaderSize,
                                       static_cast<std::size_t>(header->dataLength));
        // The flag is honoured from version 13 on; a version 12 body is read as compressed
        // whatever that field contains.
        const bool uncompressed = version >= 13 && header->isUncompressed != 0;
        state = fresh();
        if (StateBinaryConverter::TryReadState(version, in, out, payload, uncompressed, *state)) state = fresh();
      }
    }
  }
  ReleaseSequenceData();
  NewSequenceDataHandle(1);
  // Only a job past stage 0 is checked. An invalid one is ended and detached, while a valid one is
  // kept and marked to solve after analysis. Without a job, or at stage 0, the state is stored as
  // it was read.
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
  // Ownership passes from the unique_ptr to the header here. Anything that throws earlier still
  // frees the state; a null state is stored as zero.
  static_cast<EffectSequenceData*>(lock.Data())->state = reinterpret_cast<std::uint64_t>(state.release());
}

}  // namespace vistrel
