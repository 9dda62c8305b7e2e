// Effect-side suites: worlds, private effect suites, parameter interface,
// info panel, time text, panel redraw and cursor, panel tool, frame duration.
#include <cstdio>
#include <cstring>

#include "lumora/host/HostText.h"
#include "lumora/host/SuiteTables.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::host {
namespace {

Host& H() { return Host::Current(); }

// ---- LF World Suite 2
LF_Err NewWorld(LF_EffectRef, int32_t width, int32_t height, uint8_t clear, int32_t format, LF_World* world) {
  LUMORA_ENTER(LF_WORLDSUITE2_NAME, 2, 0);
  images::Depth depth;
  switch (format) {
    case LF_PixelFormat_ARGB32: depth = images::Depth::k8; break;
    case LF_PixelFormat_ARGB64: depth = images::Depth::k16; break;
    case LF_PixelFormat_ARGB128: depth = images::Depth::kFloat; break;
    default: return LF_Err_BAD_MODE;
  }
  return H().NewWorld(width, height, depth, clear != 0, false, world);
}

// ---- LF QX Private Effect Suite 5 and 3
LF_Err SequenceDataReady(LF_EffectRef) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, 5, 0);
  return LF_Err_NONE;
}

LF_Err SequenceDataDisposed(LF_EffectRef) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, 5, 1);
  return LF_Err_NONE;
}

LF_Err ConvertToHostText(int version, const uint16_t* text, int32_t capacity, char* destination) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, version, 2);
  if (destination == nullptr || capacity <= 0) return LF_Err_BAD_PARAMETER;
  Utf16ToHostText(text, destination, static_cast<size_t>(capacity));
  return LF_Err_NONE;
}

LF_Err ToHostTextV5(const uint16_t* text, int32_t capacity, char* destination) {
  return ConvertToHostText(5, text, capacity, destination);
}

LF_Err ToHostTextV3(const uint16_t* text, int32_t capacity, char* destination) {
  return ConvertToHostText(3, text, capacity, destination);
}

LF_Err HostTextToUtf16(const char* text, uint16_t* destination, int32_t capacity_units) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, 5, 3);
  if (destination == nullptr || capacity_units <= 0) return LF_Err_BAD_PARAMETER;
  HostMessageToUtf16(text, destination, static_cast<size_t>(capacity_units));
  return LF_Err_NONE;
}

// An accepted request is answered exactly once; a refused one never. The
// host keeps the user data only until it has answered.
LF_Err RequestSourceIdentity(LF_EffectRef, int32_t, const LF_Time*, const LF_Time*, LF_IdentityCompletion completion,
                             void* user_data, int64_t* request) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, 5, 5);
  if (completion == nullptr) return LF_Err_BAD_PARAMETER;
  const Settings& s = H().GetSettings();
  if (s.identity_mode == IdentityMode::kRefused) return s.identity_error;
  static int64_t next_request = 1;
  if (request) *request = next_request++;
  const auto identity = s.identity;
  const LF_Err error = s.identity_mode == IdentityMode::kError ? s.identity_error : LF_Err_NONE;
  auto answer = [completion, user_data, identity, error] {
    static const uint8_t kNone[16] = {};
    completion(0, error, error ? kNone : identity.data(), user_data);
  };
  switch (s.identity_mode) {
    case IdentityMode::kDeferred: H().QueueIdentity(answer); break;
    case IdentityMode::kThreaded: H().StartIdentityThread(answer); break;
    default: answer(); break;
  }
  return LF_Err_NONE;
}

LF_Err AnalysisResultsStored(LF_EffectRef) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE5_NAME, 5, 7);
  ++H().Trace().analysis_results_stored;
  return LF_Err_NONE;
}

LF_Err GetEffectName(LF_EffectRef ref, LF_Handle* name) {
  LUMORA_ENTER(LF_QXPRIVATEEFFECTSUITE3_NAME, 3, 4);
  if (name == nullptr) return LF_Err_BAD_PARAMETER;
  *name = nullptr;
  const EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr) return LF_Err_NOT_FOUND;
  *name = detail::NewTextHandle(effect->display_name, "with the effect name");
  return *name != nullptr ? LF_Err_NONE : LF_Err_OUT_OF_MEMORY;
}

// ---- LF Param Utils Suite 3
LF_Err UpdateParamUi(LF_EffectRef ref, int32_t index, const LF_ParamDef* param) {
  LUMORA_ENTER(LF_PARAMUTILSSUITE3_NAME, 3, 0);
  if (param == nullptr) return LF_Err_BAD_PARAMETER;
  EffectInstance* effect = H().FindEffect(ref);
  if (effect == nullptr || index < 0 || index >= static_cast<int32_t>(effect->params.size())) return LF_Err_NOT_FOUND;
  LF_ParamDef& stored = effect->params[index].def;
  stored.ui_flags = param->ui_flags;
  std::memcpy(stored.name, param->name, sizeof stored.name);
  stored.name[sizeof stored.name - 1] = '\0';
  H().Trace().param_updates.emplace_back(index, *param);
  return LF_Err_NONE;
}

// ---- LF QX Adv App Suite 1
LF_Err RefreshAllWindows() {
  LUMORA_ENTER(LF_QXADVAPPSUITE1_NAME, 1, 0);
  ++H().Trace().refresh_count;
  return LF_Err_NONE;
}

LF_Err InfoDrawText(const char* line1, const char* line2) {
  LUMORA_ENTER(LF_QXADVAPPSUITE1_NAME, 1, 6);
  H().Trace().info_lines = {line1 ? line1 : "", line2 ? line2 : ""};
  return LF_Err_NONE;
}

LF_Err InfoDrawText3(const char* line1, const char* line2, const char* line3) {
  LUMORA_ENTER(LF_QXADVAPPSUITE1_NAME, 1, 8);
  H().Trace().info_lines = {line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : ""};
  return LF_Err_NONE;
}

// ---- LF QX Adv Time Suite 3: hours:minutes:seconds:frames of the composition.
LF_Err TimeToText(LF_InData*, LF_World*, int32_t value, uint32_t scale, uint8_t, uint8_t, char* buffer) {
  LUMORA_ENTER(LF_QXADVTIMESUITE3_NAME, 3, 2);
  if (buffer == nullptr || scale == 0) return LF_Err_BAD_PARAMETER;
  const Rational fd = H().Comp().frame_duration;
  const Rational t(value, static_cast<int64_t>(scale));
  const int64_t frames = boost::rational_cast<int64_t>(t / fd);
  const int64_t fps = fd.numerator() == 0 ? 1 : std::max<int64_t>(1, boost::rational_cast<int64_t>(Rational(1) / fd));
  const int64_t seconds = frames / fps;
  std::snprintf(buffer, 32, "%d:%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
                int(frames % fps));
  return LF_Err_NONE;
}

// ---- LF QX App Suite 6
LF_Err SetCursor(int32_t cursor) {
  LUMORA_ENTER(LF_QXAPPSUITE6_NAME, 6, 4);
  H().Trace().cursor = cursor;
  return LF_Err_NONE;
}

LF_Err InvalidateRect(LF_ContextH, const LF_Rect* rect) {
  LUMORA_ENTER(LF_QXAPPSUITE6_NAME, 6, 8);
  if (rect == nullptr) return LF_Err_BAD_PARAMETER;
  H().Trace().redraw_rects.push_back(*rect);
  return LF_Err_NONE;
}

// ---- LF Effect Custom UI Suite 1. Panel drawing comes from the drawing
// library's hook; without it there is no reference.
LF_Err GetDrawingReference(LF_ContextH context, void** reference) {
  LUMORA_ENTER(LF_EFFECTCUSTOMUISUITE1_NAME, 1, 0);
  if (reference == nullptr) return LF_Err_BAD_PARAMETER;
  *reference = H().hooks.drawing_reference ? H().hooks.drawing_reference(context) : nullptr;
  return *reference ? LF_Err_NONE : LF_Err_NOT_IMPLEMENTED;
}

// ---- QX Private Effect UI Suite 1: the interface objects of an event come
// from the interface library's hook; without it both are absent.
LF_Err GetEventObjects(void** panel, void** mouse_event) {
  LUMORA_ENTER(QX_PRIVATEEFFECTUISUITE1_NAME, 1, 0);
  void* p = nullptr;
  void* m = nullptr;
  if (H().hooks.event_objects) H().hooks.event_objects(&p, &m);
  if (panel) *panel = p;
  if (mouse_event) *mouse_event = m;
  return LF_Err_NONE;
}

// ---- QX Plugin Helper Suite 1
LF_Err GetCurrentTool(int32_t* tool) {
  LUMORA_ENTER(QX_PLUGINHELPERSUITE1_NAME, 1, 0);
  if (tool == nullptr) return LF_Err_BAD_PARAMETER;
  *tool = H().GetSettings().panel_tool;
  return LF_Err_NONE;
}

// ---- QX Private Utility Suite 1
LF_Err GetItemFrameDuration(QXGP_ItemH item, int32_t, LF_Time* duration) {
  LUMORA_ENTER(QX_PRIVATEUTILITYSUITE1_NAME, 1, 1);
  if (duration == nullptr) return LF_Err_BAD_PARAMETER;
  const FootageItem* found = H().Comp().FindItem(static_cast<int32_t>(reinterpret_cast<intptr_t>(item)));
  if (found == nullptr) return LF_Err_NOT_FOUND;
  *duration = found->frame_duration.numerator() == 0 ? LF_Time{0, 1} : ToHostTime(found->frame_duration);
  return LF_Err_NONE;
}

// ---- QX TESK Suite 1: the dialogs' supplier and node come from the
// hooks; none without them.
LF_Err GetTeskSupplier(void** supplier) {
  LUMORA_ENTER(QX_TESKSUITE1_NAME, 1, 0);
  if (supplier == nullptr) return LF_Err_BAD_PARAMETER;
  const SupplierMode mode = H().GetSettings().supplier;
  *supplier = mode != SupplierMode::kNone && H().hooks.drawing_supplier ? H().hooks.drawing_supplier(mode) : nullptr;
  return LF_Err_NONE;
}

LF_Err GetTeskNode(void** node) {
  LUMORA_ENTER(QX_TESKSUITE1_NAME, 1, 1);
  if (node == nullptr) return LF_Err_BAD_PARAMETER;
  *node = H().hooks.ui_node ? H().hooks.ui_node() : nullptr;
  return LF_Err_NONE;
}

}  // namespace

namespace detail {

void AddEffectSuites(SuiteMap& map) {
  map[{LF_WORLDSUITE2_NAME, 2}] = detail::MakeSuite<LF_WorldSuite2>([](auto& s) { s.new_world = &NewWorld; });
  map[{LF_QXPRIVATEEFFECTSUITE5_NAME, 5}] = detail::MakeSuite<LF_QXPrivateEffectSuite5>([](auto& s) {
    s.sequence_data_ready = &SequenceDataReady;
    s.sequence_data_disposed = &SequenceDataDisposed;
    s.utf16_to_host_text = &ToHostTextV5;
    s.host_text_to_utf16 = &HostTextToUtf16;
    s.request_source_identity = &RequestSourceIdentity;
    s.analysis_results_stored = &AnalysisResultsStored;
  });
  map[{LF_QXPRIVATEEFFECTSUITE3_NAME, 3}] = detail::MakeSuite<LF_QXPrivateEffectSuite3>([](auto& s) {
    s.utf16_to_host_text = &ToHostTextV3;
    s.get_effect_name = &GetEffectName;
  });
  map[{LF_PARAMUTILSSUITE3_NAME, 3}] = detail::MakeSuite<LF_ParamUtilsSuite3>([](auto& s) { s.update_param_ui = &UpdateParamUi; });
  map[{LF_QXADVAPPSUITE1_NAME, 1}] = detail::MakeSuite<LF_QXAdvAppSuite1>([](auto& s) {
    s.refresh_all_windows = &RefreshAllWindows;
    s.info_draw_text = &InfoDrawText;
    s.info_draw_text3 = &InfoDrawText3;
  });
  map[{LF_QXADVTIMESUITE3_NAME, 3}] = detail::MakeSuite<LF_QXAdvTimeSuite3>([](auto& s) { s.time_to_text = &TimeToText; });
  map[{LF_QXAPPSUITE6_NAME, 6}] = detail::MakeSuite<LF_QXAppSuite6>([](auto& s) {
    s.set_cursor = &SetCursor;
    s.invalidate_rect = &InvalidateRect;
  });
  map[{LF_EFFECTCUSTOMUISUITE1_NAME, 1}] =
      detail::MakeSuite<LF_EffectCustomUISuite1>([](auto& s) { s.get_drawing_reference = &GetDrawingReference; });
  map[{QX_PRIVATEEFFECTUISUITE1_NAME, 1}] =
      detail::MakeSuite<QX_PrivateEffectUISuite1>([](auto& s) { s.get_event_objects = &GetEventObjects; });
  map[{QX_PLUGINHELPERSUITE1_NAME, 1}] = detail::MakeSuite<QX_PluginHelperSuite1>([](auto& s) { s.get_current_tool = &GetCurrentTool; });
  map[{QX_PRIVATEUTILITYSUITE1_NAME, 1}] =
      detail::MakeSuite<QX_PrivateUtilitySuite1>([](auto& s) { s.get_item_frame_duration = &GetItemFrameDuration; });
  map[{QX_TESKSUITE1_NAME, 1}] = detail::MakeSuite<QX_TESKSuite1>([](auto& s) {
    s.get_drawing_supplier = &GetTeskSupplier;
    s.get_ui_node = &GetTeskNode;
  });
}

}  // namespace detail
}  // namespace lumora::host
