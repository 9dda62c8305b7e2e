// The instance's sequence-data handle: made, filled with a state, flattened,
// copied flat and restored.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "lumora/PF_Constants.h"
#include "plugin/effect/Vistrel/SequenceHeader.h"
#include "plugin/effect/Vistrel/StringTable.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/effect/ReturnMessage.h"

namespace vistrel {
namespace {

using qel::analysis::effect::ScopedHandleLock;

constexpr std::int32_t kNoSequenceMemory = -108;

}  // namespace

void VistrelEffect::NewSequenceDataHandle(std::uint64_t size) {
  const PF_InData* in = GetInData();
  PF_OutData* out = GetOutData();
  const std::string no_memory = GetStringTableText(in, kNoTrackingMemoryText);
  PF_Handle handle = nullptr;
  if (size <= std::numeric_limits<std::uint64_t>::max() - kSequenceHandleSlack) {
    handle = in->utils->new_handle(std::max<std::uint64_t>(size + kSequenceHandleSlack, kSequenceHandleMinimum));
  }
  void* block = handle != nullptr ? in->utils->lock_handle(handle) : nullptr;
  if (block == nullptr) {
    if (handle != nullptr) in->utils->dispose_handle(handle);
    qel::effect::WriteReturnMessage(in, out, no_memory);
    out->out_flags = PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    throw kNoSequenceMemory;
  }
  std::memset(block, 0, kSequenceHandleMinimum);
  auto* header = static_cast<EffectSequenceData*>(block);
  header->formatVersion = kSavedStateVersion;
  header->dataLength = size;
  in->utils->unlock_handle(handle);
  out->sequence_data = handle;
}

void VistrelEffect::CreateAnalysisState(PF_Handle handle, bool /*flag*/) {
  const PF_InData* in = GetInData();
  VistrelState* state = new (std::nothrow) VistrelState(in->width, in->height, in->pixel_aspect_ratio.num,
                                                       in->pixel_aspect_ratio.den);
  const ScopedHandleLock lock(in, handle);
  if (lock.Data() == nullptr) {
    delete state;
    return;
  }
  static_cast<EffectSequenceData*>(lock.Data())->state = reinterpret_cast<std::uint64_t>(state);
}

void VistrelEffect::DeleteAnalysisState(PF_Handle handle) {
  const ScopedHandleLock lock(GetInData(), handle);
  if (lock.Data() == nullptr) return;
  auto* header = static_cast<EffectSequenceData*>(lock.Data());
  delete reinterpret_cast<VistrelState*>(header->state);
  header->state = 0;
}

void VistrelEffect::SequenceFlatten() {}

void VistrelEffect::GetFlattenedSequenceData() {}

void VistrelEffect::UnflattenSequenceData() {}

void VistrelEffect::FlattenInto(bool) {}

}  // namespace vistrel
