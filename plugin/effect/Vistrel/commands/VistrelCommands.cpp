// Global set-up and setdown, About, parameter set-up, the sequence commands'
// notifications, the render commands around their bodies, and the error
// reports of the command entry.
#include <cstring>
#include <mutex>
#include <new>

#include <boost/make_shared.hpp>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/StringTable.h"
#include "qel/analysis/effect/LayerCheckout.h"
#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/analysis/rpc/RpcClientConnector.h"
#include "qel/analysis/src/MessageFormat.h"
#include "qel/effect/DebugFlags.h"
#include "qel/effect/EffectNames.h"
#include "qel/effect/ReturnMessage.h"
#include "qel/effect/SuiteScoper.h"
#include "solvix/math/log.h"
#include "teskcore/config/Localizer.h"
#include "teskcore/threads/MainThread.h"
#include "teskcore/utility/ReplaceInString.h"
#include "teskcore/utility/TextConversion.h"

namespace vistrel {
namespace {

using qel::analysis::effect::ScopedHandleLock;

constexpr std::uint32_t kVersionWord = 0x88600;  // 1.1
constexpr const char* kCouldNotInitialize = "Vistrel could not be initialized.";
// ReportFrameError replaces @0 with the frame number, so a translated text must keep that
// placeholder.
constexpr const char* kOutOfMemoryKey = "$$$/QX/Vistrel/OutOfMemoryError=Vistrel out of memory on frame @0.";
constexpr const char* kUnknownErrorKey = "$$$/QX/Vistrel/GenericError=unknown exception on frame @0 in Vistrel.";

// Serialises making the banner cache and its mutex across threads.
std::mutex& BannerCreationMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns the shared object that `field` selects in the module data, making it on first use. The
// handle is locked before the mutex is taken, the same order as in GlobalSetdown. Callers receive
// their own reference, so the object outlives a reset of the global field while they hold it.
template <class T>
boost::shared_ptr<T> GetOrMakeGlobal(const LF_InData* in, boost::shared_ptr<T> EffectGlobalData::*field) {
  if (in->global_data == nullptr) return boost::make_shared<T>();  // no module data: an unshared one
  const ScopedHandleLock lock(in, in->global_data);
  auto* global = static_cast<EffectGlobalData*>(lock.Data());
  if (global == nullptr) return boost::make_shared<T>();
  const std::lock_guard guard(BannerCreationMutex());
  if (!(global->*field)) global->*field = boost::make_shared<T>();
  return global->*field;
}

}  // namespace

void VistrelEffect::About() {
  const LF_InData* in = GetInData();
  const std::string format =
      qel::analysis::ChooseFormat(GetStringTableText(in, kAboutText), StringTableKey(kAboutText), "dd");
  qel::effect::WriteReturnMessage(in, GetOutData(), FormatHostText(in, format, 1, 1));
}

// Acquires the string table first and the global data second, and publishes the handle only when
// both succeeded. On failure the table is released again if it was registered, a fixed text is
// shown, and the error code is thrown as a std::int32_t.
void VistrelEffect::GlobalSetup() {
  qel::analysis::InstallRpcClientConnector();
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  void* table = StringTableDescriptor();
  // The call takes the address of `table`, which holds the descriptor going in and is read as the
  // table handle afterwards. On an error it is not treated as a handle, so nothing is released for
  // it.
  LF_Err error = in->host.register_string_table(&table, kStringTableNumber);
  const LF_StringTableH handle = error == LF_Err_NONE ? static_cast<LF_StringTableH>(table) : nullptr;
  LF_Handle global = nullptr;
  if (error == LF_Err_NONE) {
    global = in->utils->new_handle(sizeof(EffectGlobalData));
    void* block = global != nullptr ? in->utils->lock_handle(global) : nullptr;
    if (block == nullptr) {
      if (global != nullptr) in->utils->dispose_handle(global);
      global = nullptr;
      error = LF_Err_OUT_OF_MEMORY;
    } else {
      std::memset(block, 0, sizeof(EffectGlobalData));
      (new (block) EffectGlobalData())->string_table = handle;
      in->utils->unlock_handle(global);
    }
  }
  if (error != LF_Err_NONE) {
    if (handle != nullptr) in->host.release_string_table(handle);
    qel::effect::ShowReturnMessage(in, out, kCouldNotInitialize);
    throw static_cast<std::int32_t>(error);
  }
  // Both records are set, so code that reads in_data during this same command already finds the
  // global data.
  out->global_data = in->global_data = global;
  out->out_flags |= LF_OutFlag_CAPABILITIES | LF_OutFlag_CAPABILITIES_EXTENDED;
  out->out_flags2 |= LF_OutFlag2_CAPABILITIES | LF_OutFlag2_CAPABILITIES_EXTENDED;
  out->effect_version = kVersionWord;
}

// Undoes GlobalSetup: drops the banner objects, releases the string table, destroys the structure,
// then disposes of its memory. Without global data it returns at once, so a repeated call does
// nothing.
void VistrelEffect::GlobalSetdown() {
  LF_InData* in = GetInData();
  if (in->global_data == nullptr) return;
  {
    const ScopedHandleLock lock(in, in->global_data);
    if (auto* global = static_cast<EffectGlobalData*>(lock.Data())) {
      {
        const std::lock_guard guard(BannerCreationMutex());
        // This drops only the module's own references; a caller still holding the cache or its
        // mutex keeps that object alive.
        global->banner_cache.reset();
        global->banner_cache_mutex.reset();
      }
      if (global->string_table != nullptr) in->host.release_string_table(global->string_table);
      global->string_table = nullptr;
      global->~EffectGlobalData();
    }
  }
  // Disposal waits for the inner block to end, because ScopedHandleLock still needs the handle
  // until then. Both records are cleared afterwards so that no stale handle is left in them.
  in->utils->dispose_handle(in->global_data);
  in->global_data = nullptr;
  GetOutData()->global_data = nullptr;
}

void VistrelEffect::ParamsSetup() {
  // The first read of the debug switch, which the effect keeps from then on: a
  // host sets its debug database up to the first parameter set-up. The vision
  // library's log has a switch of its own, which follows it.
  const bool experimental = qel::effect::GetShowExperimentalEffectParameters();
  solvix::set_log_enabled(experimental);
  // The count is 21 or 61, which gives indices 0 to 20 or 0 to 60. The TrackerParam values have to
  // agree with this order.
  AddParamRange(0, experimental ? kParamCountExperimental : kParamCount);
  const LF_CustomUIInfo info{0, 3, 0, 0, 0, 100, 100, 0, 0, 0};
  qel::effect::ThrowIfError(GetInData()->host.register_ui(GetInData()->effect_ref, &info));
}

// Only ever clears the flag, and leaves it alone when surfels are rendered through the comp
// camera. With surfels on and the comp camera off, for example, the bit is removed.
void VistrelEffect::QueryDynamicFlags() {
  if (!(GetRenderAsSurfels() && GetUseCompCameraForSurfels())) {
    GetOutData()->out_flags2 &= ~LF_OutFlag2_USES_COMP_CAMERA;
  }
}

// The sequence data is set up before the host suite is called, so if that throws, the call is not
// made. The suite is called on the main thread only; other threads still get their sequence data.
// SequenceResetup follows the same pattern.
void VistrelEffect::SequenceSetup() {
  SetupSequenceData();
  if (teskcore::threads::CurrentThreadIsMainThread()) qel::effect::PrivateEffectSuite_Fn0(GetInData(), GetOutData());
}

void VistrelEffect::SequenceResetup() {
  UnflattenSequenceData();
  if (teskcore::threads::CurrentThreadIsMainThread()) qel::effect::PrivateEffectSuite_Fn0(GetInData(), GetOutData());
}

// Mirrors SequenceSetup and SequenceResetup, with Fn1 in place of their Fn0 and the same
// main-thread condition.
void VistrelEffect::SequenceSetdown() {
  DisposeSequenceData();
  if (teskcore::threads::CurrentThreadIsMainThread()) qel::effect::PrivateEffectSuite_Fn1(GetInData(), GetOutData());
}

// The wait comes first, so FrameSetupImpl runs after it; an error code it returns becomes a thrown
// error.
void VistrelEffect::FrameSetup() {
  WaitForAnalysis();
  qel::effect::ThrowIfError(FrameSetupImpl());
}

void VistrelEffect::Render() {
  AnalysisEffect::Render();
  // The input layer is passed as null when there are no parameters, so RenderImpl has to accept a
  // null input.
  RenderImpl(GetParams() != nullptr ? GetParams()[kInputLayerParam]->u.layer : nullptr, GetOutput());
}

void VistrelEffect::SmartPreRender() {
  AnalysisEffect::SmartPreRender();
  auto* extra = static_cast<LF_PreRenderExtra*>(GetExtra());
  // A one-by-one layer only has its input checked out; SmartPreRenderImpl is skipped for it.
  if (IsOneByOneLayer()) {
    qel::analysis::effect::CheckoutInputForPreRender(*this, extra);
  } else {
    SmartPreRenderImpl(extra);
  }
}

void VistrelEffect::SmartRender() {
  AnalysisEffect::SmartRender();
  // The type behind GetExtra() depends on the command: a smart render record here, a pre-render
  // record in SmartPreRender. The casts are unchecked, so each method must run only for its own
  // command.
  SmartRenderImpl(static_cast<LF_SmartRenderExtra*>(GetExtra()));
}

void VistrelEffect::ReportOutOfMemoryError() {
  qel::analysis::effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  ReportFrameError(frame, kOutOfMemoryKey);
}

void VistrelEffect::ReportUnknownError() {
  qel::analysis::effect::CurrentFrame frame;
  GetCurrentFrame(frame, false);
  ReportFrameError(frame, kUnknownErrorKey);
}

// The number is inserted after localisation, so a translation can place @0 wherever its grammar
// needs it. For frame 42 the default out-of-memory text becomes "Vistrel out of memory on frame
// 42."
void VistrelEffect::ReportFrameError(const qel::analysis::effect::CurrentFrame& frame, std::string_view key) {
  const teskcore::utility::UTF16String text = teskcore::config::Localizer::Get(key);
  // Sixteen bytes hold any 32-bit int: "-2147483648" takes 11 characters and the NUL.
  char number[16];
  std::snprintf(number, sizeof number, "%i", frame.frame);
  const teskcore::utility::UTF16String frame_text = teskcore::utility::AsciiToUTF16(number);
  qel::effect::PostHostMessage(GetInData(), GetOutData(), teskcore::utility::ReplaceInString(text, {frame_text}));
}

// The cache and its mutex are separate objects, each made at its first request through
// GetOrMakeGlobal. Having one does not mean that the other exists yet.
boost::shared_ptr<qel::analysis::effect::BannerImageCache> VistrelEffect::GetBannerImageCache() {
  return GetOrMakeGlobal(GetInData(), &EffectGlobalData::banner_cache);
}

boost::shared_ptr<boost::mutex> VistrelEffect::GetBannerImageCacheMutex() {
  return GetOrMakeGlobal(GetInData(), &EffectGlobalData::banner_cache_mutex);
}

std::string VistrelEffect::GetCancelInfoText() { return GetStringTableText(GetInData(), kCancelledText); }

}  // namespace vistrel
