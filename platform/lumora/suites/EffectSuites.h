// Effect-side suites: worlds, the private effect suites, parameter
// interface, info panel, time text, panel redraw and cursor, panel drawing
// reference, panel tool, item frame duration and the teskui hooks.
#pragma once

#include "lumora/PF_Param.h"
#include "lumora/PF_Records.h"
#include "lumora/PF_Types.h"
#include "lumora/PF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Completion of a source-identity request: called exactly once per accepted
// request, with this user data, on any thread.
typedef void (*PF_IdentityCompletion)(uint64_t unused, int32_t error, const uint8_t identity[16], void* user_data);

#define PF_WORLDSUITE2_NAME "PF World Suite"
#define PF_WORLDSUITE2_VERSION 2
typedef struct {
  PF_Err (*new_world)(PF_ProgPtr effect_ref, int32_t width, int32_t height, uint8_t clear, int32_t pixel_format, PF_EffectWorld* world);  // 0
  PF_UnusedFn unused1;
  PF_UnusedFn unused2;
} PF_WorldSuite2;

#define PF_QXPRIVATEEFFECTSUITE5_NAME "PF QX Private Effect Suite"
#define PF_QXPRIVATEEFFECTSUITE5_VERSION 5
typedef struct {
  PF_Err (*sequence_data_ready)(PF_ProgPtr effect_ref);  // 0
  PF_Err (*sequence_data_disposed)(PF_ProgPtr effect_ref);  // 1
  PF_Err (*utf16_to_host_text)(const uint16_t* text, int32_t capacity, char* destination);  // 2
  PF_Err (*host_text_to_utf16)(const char* text, uint16_t* destination, int32_t capacity_units);  // 3
  PF_UnusedFn unused4;
  PF_Err (*request_source_identity)(PF_ProgPtr effect_ref, int32_t selector, const A_Time* start, const A_Time* duration, PF_IdentityCompletion completion, void* user_data, int64_t* request);  // 5
  PF_UnusedFn unused6;
  PF_Err (*analysis_results_stored)(PF_ProgPtr effect_ref);  // 7
} PF_QXPrivateEffectSuite5;

#define PF_QXPRIVATEEFFECTSUITE3_NAME "PF QX Private Effect Suite"
#define PF_QXPRIVATEEFFECTSUITE3_VERSION 3
typedef struct {
  PF_UnusedFn unused0;
  PF_UnusedFn unused1;
  PF_Err (*utf16_to_host_text)(const uint16_t* text, int32_t capacity, char* destination);  // 2
  PF_UnusedFn unused3;
  PF_Err (*get_effect_name)(PF_ProgPtr effect_ref, PF_Handle* utf16_name);  // 4
} PF_QXPrivateEffectSuite3;

#define PF_PARAMUTILSSUITE3_NAME "PF Param Utils Suite"
#define PF_PARAMUTILSSUITE3_VERSION 3
typedef struct {
  PF_Err (*update_param_ui)(PF_ProgPtr effect_ref, int32_t index, const PF_ParamDef* param);  // 0
} PF_ParamUtilsSuite3;

#define PF_QXADVAPPSUITE1_NAME "PF QX Adv App Suite"
#define PF_QXADVAPPSUITE1_VERSION 1
typedef struct {
  PF_Err (*refresh_all_windows)(void);  // 0
  PF_UnusedFn unused1;
  PF_UnusedFn unused2;
  PF_UnusedFn unused3;
  PF_UnusedFn unused4;
  PF_UnusedFn unused5;
  PF_Err (*info_draw_text)(const char* line1, const char* line2);  // 6
  PF_UnusedFn unused7;
  PF_Err (*info_draw_text3)(const char* line1, const char* line2, const char* line3);  // 8
} PF_QXAdvAppSuite1;

#define PF_QXADVTIMESUITE3_NAME "PF QX Adv Time Suite"
#define PF_QXADVTIMESUITE3_VERSION 3
typedef struct {
  PF_UnusedFn unused0;
  PF_UnusedFn unused1;
  PF_Err (*time_to_text)(PF_InData* in_data, PF_EffectWorld* world, int32_t value, uint32_t scale, uint8_t a, uint8_t b, char* buffer32);  // 2
} PF_QXAdvTimeSuite3;

#define PF_QXAPPSUITE6_NAME "PF QX App Suite"
#define PF_QXAPPSUITE6_VERSION 6
typedef struct {
  PF_UnusedFn unused0;
  PF_UnusedFn unused1;
  PF_UnusedFn unused2;
  PF_UnusedFn unused3;
  PF_Err (*set_cursor)(int32_t cursor);  // 4
  PF_UnusedFn unused5;
  PF_UnusedFn unused6;
  PF_UnusedFn unused7;
  PF_Err (*invalidate_rect)(PF_ContextH context, const PF_LRect* rect);  // 8
} PF_QXAppSuite6;

#define PF_EFFECTCUSTOMUISUITE1_NAME "PF Effect Custom UI Suite"
#define PF_EFFECTCUSTOMUISUITE1_VERSION 1
typedef struct {
  PF_Err (*get_drawing_reference)(PF_ContextH context, void** reference);  // 0
} PF_EffectCustomUISuite1;

#define QX_PRIVATEEFFECTUISUITE1_NAME "QX Private Effect UI Suite"
#define QX_PRIVATEEFFECTUISUITE1_VERSION 1
typedef struct {
  PF_Err (*get_event_objects)(void** panel, void** mouse_event);  // 0
} QX_PrivateEffectUISuite1;

#define QX_PLUGINHELPERSUITE1_NAME "QX Plugin Helper Suite"
#define QX_PLUGINHELPERSUITE1_VERSION 1
typedef struct {
  PF_Err (*get_current_tool)(int32_t* tool);  // 0
} QX_PluginHelperSuite1;

#define QX_PRIVATEUTILITYSUITE1_NAME "QX Private Utility Suite"
#define QX_PRIVATEUTILITYSUITE1_VERSION 1
typedef struct {
  PF_UnusedFn unused0;
  PF_Err (*get_item_frame_duration)(QXGP_ItemH item, int32_t zero, A_Time* duration);  // 1
} QX_PrivateUtilitySuite1;

#define QX_TESKSUITE1_NAME "QX TESK Suite"
#define QX_TESKSUITE1_VERSION 1
typedef struct {
  PF_Err (*get_drawing_supplier)(void** supplier);  // 0
  PF_Err (*get_ui_node)(void** node);  // 1
} QX_TESKSuite1;

#ifdef __cplusplus
}
static_assert(offsetof(PF_WorldSuite2, new_world) == 0 * sizeof(void*));
static_assert(sizeof(PF_WorldSuite2) == 3 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, sequence_data_ready) == 0 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, sequence_data_disposed) == 1 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, utf16_to_host_text) == 2 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, host_text_to_utf16) == 3 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, request_source_identity) == 5 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite5, analysis_results_stored) == 7 * sizeof(void*));
static_assert(sizeof(PF_QXPrivateEffectSuite5) == 8 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite3, utf16_to_host_text) == 2 * sizeof(void*));
static_assert(offsetof(PF_QXPrivateEffectSuite3, get_effect_name) == 4 * sizeof(void*));
static_assert(sizeof(PF_QXPrivateEffectSuite3) == 5 * sizeof(void*));
static_assert(offsetof(PF_ParamUtilsSuite3, update_param_ui) == 0 * sizeof(void*));
static_assert(sizeof(PF_ParamUtilsSuite3) == 1 * sizeof(void*));
static_assert(offsetof(PF_QXAdvAppSuite1, refresh_all_windows) == 0 * sizeof(void*));
static_assert(offsetof(PF_QXAdvAppSuite1, info_draw_text) == 6 * sizeof(void*));
static_assert(offsetof(PF_QXAdvAppSuite1, info_draw_text3) == 8 * sizeof(void*));
static_assert(sizeof(PF_QXAdvAppSuite1) == 9 * sizeof(void*));
static_assert(offsetof(PF_QXAdvTimeSuite3, time_to_text) == 2 * sizeof(void*));
static_assert(sizeof(PF_QXAdvTimeSuite3) == 3 * sizeof(void*));
static_assert(offsetof(PF_QXAppSuite6, set_cursor) == 4 * sizeof(void*));
static_assert(offsetof(PF_QXAppSuite6, invalidate_rect) == 8 * sizeof(void*));
static_assert(sizeof(PF_QXAppSuite6) == 9 * sizeof(void*));
static_assert(offsetof(PF_EffectCustomUISuite1, get_drawing_reference) == 0 * sizeof(void*));
static_assert(sizeof(PF_EffectCustomUISuite1) == 1 * sizeof(void*));
static_assert(offsetof(QX_PrivateEffectUISuite1, get_event_objects) == 0 * sizeof(void*));
static_assert(sizeof(QX_PrivateEffectUISuite1) == 1 * sizeof(void*));
static_assert(offsetof(QX_PluginHelperSuite1, get_current_tool) == 0 * sizeof(void*));
static_assert(sizeof(QX_PluginHelperSuite1) == 1 * sizeof(void*));
static_assert(offsetof(QX_PrivateUtilitySuite1, get_item_frame_duration) == 1 * sizeof(void*));
static_assert(sizeof(QX_PrivateUtilitySuite1) == 2 * sizeof(void*));
static_assert(offsetof(QX_TESKSuite1, get_drawing_supplier) == 0 * sizeof(void*));
static_assert(offsetof(QX_TESKSuite1, get_ui_node) == 1 * sizeof(void*));
static_assert(sizeof(QX_TESKSuite1) == 2 * sizeof(void*));
#endif
