/*
 * Fills in the analysis-effect base's virtual methods with small concrete bodies, so the base can
 * run without a real tracker. Sequence data is a host handle that begins with a
 * TestSequenceHeader, and the header holds the address of a heap-allocated AnalysisState.
 * NewSequenceDataHandle must run before CreateAnalysisState, and DeleteAnalysisState before the
 * handle is given up, or the state leaks. Parameter setup goes through AddParam, which turns an
 * index into an id with GetParamId and registers a placeholder where there is none.
 */
#include "tests/support/test_analysis_effect.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <boost/make_shared.hpp>
#include <string>

#include "lumora/LF_Constants.h"
#include "qel/effect/DebugFlags.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel::testing {
namespace effect = qel::analysis::effect;

namespace {

TestSequenceHeader* LockHeader(const LF_InData* in, LF_Handle handle) {
  return static_cast<TestSequenceHeader*>(in->utils->lock_handle(handle));
}

}  // namespace

namespace {

struct BannerGlobals {
  std::mutex mutex;  // guards the two pointers while they are made
  boost::shared_ptr<effect::BannerImageCache> cache;
  boost::shared_ptr<boost::mutex> cache_mutex;
};

BannerGlobals& Banners() {
  static BannerGlobals globals;
  return globals;
}

}  // namespace

boost::shared_ptr<effect::BannerImageCache> TestAnalysisEffect::GetBannerImageCache() {
  const std::lock_guard lock(Banners().mutex);
  if (!Banners().cache) Banners().cache = boost::make_shared<effect::BannerImageCache>();
  return Banners().cache;
}

boost::shared_ptr<boost::mutex> TestAnalysisEffect::GetBannerImageCacheMutex() {
  const std::lock_guard lock(Banners().mutex);
  if (!Banners().cache_mutex) Banners().cache_mutex = boost::make_shared<boost::mutex>();
  return Banners().cache_mutex;
}

// Drops both under one lock. Callers that still hold the shared pointers keep the old pair alive,
// and the next getters make a new one.
void TestAnalysisEffect::ResetBannerImageCache() {
  const std::lock_guard lock(Banners().mutex);
  Banners().cache.reset();
  Banners().cache_mutex.reset();
}

qel::analysis::AnalysisState* StateOfHandle(const LF_InData* in, LF_Handle handle) {
  if (handle == nullptr) return nullptr;
  TestSequenceHeader* header = LockHeader(in, handle);
  if (header == nullptr) return nullptr;
  // The state lives outside the handle's memory, so its address stays usable after the unlock.
  auto* state = reinterpret_cast<qel::analysis::AnalysisState*>(header->state_address);
  in->utils->unlock_handle(handle);
  return state;
}

void TestAnalysisEffect::ParamsSetup() {
  AddParamRange(0, qel::effect::GetShowExperimentalEffectParameters() ? kTestParamCountExperimental
                                                                       : kTestParamCount);
}

std::int32_t TestAnalysisEffect::AddParam(std::int32_t index) {
  if (index == 0) return 0;  // the host's input layer
  // GetParamId answers -1 for 20, so this index gets its id here; otherwise it would become a
  // placeholder.
  const std::int32_t id = index == 20 ? effect::kDeletedTrackPoints : GetParamId(index);
  if (id != -1) return AnalysisEffect::AddParam(id);
  // A stand-in for each of the tracker's own parameters.
  LF_ParamDef def{};
  def.param_type = LF_Param_FLOAT_SLIDER;
  def.head.id = 1000 + index;
  std::snprintf(def.name, sizeof def.name, "Placeholder %d", index);
  def.u.slider.valid_max = 100;
  def.u.slider.slider_max = 100;
  return GetInData()->host.add_param(GetInData()->effect_ref, -1, &def);
}

float TestAnalysisEffect::GetDefaultParamValue(std::int32_t value) {
  switch (value) {
    case 48: case 53: case 55: case 56: return 0.0f;
    case 49: return 1.0f;
    case 50: return 100.0f;
    case 54: return 10.0f;
    default: break;
  }
  // Values from 0 up that the switch leaves over are indexes and go to the base as ids, with 0 for
  // an index that has none; negative values are passed as they are.
  if (value >= 0) {
    const std::int32_t id = GetParamId(value);
    return AnalysisEffect::GetDefaultParamValue(id == -1 ? 0 : id);
  }
  return AnalysisEffect::GetDefaultParamValue(value);
}

std::int32_t TestAnalysisEffect::GetParamIndex(std::int32_t id) {
  switch (id) {
    case effect::kAnalyzeButton: return 1;
    case effect::kCancelButton: return 2;
    case effect::kDetailedAnalysis: return 16;
    case effect::kPrekillShorterThan: return 51;
    case effect::kSaveTrkButton: return 52;
    case effect::kDeletedTrackPoints: return 20;
    case effect::kAutoDelete: return 17;
    case effect::kShowAutoDeleted: return 56;
    case effect::kAutoDeleteRadius: return 57;
    case effect::kAutoDeleteRadiusDecay: return 58;
    case effect::kAutoDeleteHeadingTolerance: return 59;
    default: break;
  }
  // Consecutive ids in this range get consecutive indexes, so the offset has to change if the ids
  // move.
  if (id >= effect::kMaxCount && id <= effect::kTolerancePrimaryColor) return id + 10020;
  return -1;
}

// Inverts GetParamIndex by trying the framework ids in ascending order, so a new case there is
// found here without a second table. If two ids shared an index, the lower would win.
std::int32_t TestAnalysisEffect::GetParamId(std::int32_t index) {
  if (index == 20) return -1;  // the deleted points are found by id only
  for (std::int32_t id = effect::kFirstFrameworkParam; id <= effect::kLastFrameworkParam; ++id) {
    if (GetParamIndex(id) == index) return id;
  }
  return -1;
}

qel::analysis::AnalysisState* TestAnalysisEffect::GetAnalysisState() {
  return StateOfHandle(GetInData(), GetOutData()->sequence_data);
}

void TestAnalysisEffect::RestartAnalysis() {
  DisposeSequenceData();
  ResetSequenceData(false);
  StartAnalysis();
  GetOutData()->out_flags |= LF_OutFlag_FORCE_RERENDER;
}

void TestAnalysisEffect::CreateAnalysisState(LF_Handle handle, bool) {
  const LF_InData* in = GetInData();
  // The header becomes the only record of this allocation, so the handle must not hold a state
  // already; DeleteAnalysisState frees it.
  auto* state = new qel::analysis::AnalysisState(in->width, in->height, in->pixel_aspect_ratio.num,
                                                 in->pixel_aspect_ratio.den);
  TestSequenceHeader* header = LockHeader(in, handle);
  header->state_address = reinterpret_cast<std::uint64_t>(state);
  in->utils->unlock_handle(handle);
}

void TestAnalysisEffect::NewSequenceDataHandle(std::uint64_t size) {
  const LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  const LF_Handle handle = in->utils->new_handle(size + 31);
  if (handle == nullptr) {
    std::snprintf(out->return_msg, sizeof out->return_msg, "%s", "Not enough memory to allocate tracking data.");
    out->out_flags = LF_OutFlag_DISPLAY_ERROR_MESSAGE;
    throw static_cast<std::int32_t>(-108);
  }
  TestSequenceHeader* header = LockHeader(in, handle);
  // Zeroing makes state_address null, which is what StateOfHandle returns until a state is
  // created.
  std::memset(header, 0, sizeof *header);
  header->version = kTestSequenceVersion;
  header->size = size;
  in->utils->unlock_handle(handle);
  // Set only on success; after a failed allocation the old value stays and the throw has already
  // left the method.
  out->sequence_data = handle;
}

void TestAnalysisEffect::DeleteAnalysisState(LF_Handle handle) {
  const LF_InData* in = GetInData();
  TestSequenceHeader* header = LockHeader(in, handle);
  if (header == nullptr) return;
  delete reinterpret_cast<qel::analysis::AnalysisState*>(header->state_address);
  // A second call then deletes a null pointer, which does nothing. The handle itself is not freed
  // here.
  header->state_address = 0;
  in->utils->unlock_handle(handle);
}

void TestAnalysisEffect::Report(const char* prefix, const char* suffix) {
  effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  // The frame number goes between the two texts, as in "unknown exception on frame 12 in
  // Vistrel."; a longer message is cut to the buffer.
  std::snprintf(GetOutData()->return_msg, sizeof GetOutData()->return_msg, "%s%d%s", prefix, frame.frame, suffix);
  GetOutData()->out_flags |= LF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

}  // namespace vistrel::testing
