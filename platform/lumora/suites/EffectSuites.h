// Effect-side suites: worlds, the private effect suites, parameter
// interface, info panel, time text, panel redraw and cursor, panel drawing
// reference, panel tool, item frame duration and the teskui hooks.
#pragma once

#include "lumora/LF_Param.h"
#include "lumora/LF_Records.h"
#include "lumora/LF_Types.h"
#include "lumora/LF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Completion of a source-identity request: called exactly once per accepted
// request, with this user data, on any thread.
typedef void (*LF_IdentityCompletion)(uint64_t unused, int32_t error, const uint8_t identity[16], void* user_data);

#define LF_WORLDSUITE2_NAME "LF World Suite"
#define LF_WORLDSUITE2_VERSION 2
// The two reserved entries at the end carry no function but count towards the size, so the table
// is three pointers long and not one.
typedef struct {
  LF_Err (*new_world)(LF_EffectRef effect_ref, int32_t width, int32_t height, uint8_t clear, int32_t pixel_format, LF_World* world);  // 0
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
} LF_WorldSuite2;

// Version 3 below uses the same name. Slot 2 is the same function in both, but slot 4 is reserved
// here and holds get_effect_name there, so an effect that wants its name needs version 3 too.
#define LF_QXPRIVATEEFFECTSUITE5_NAME "LF QX Private Effect Suite"
#define LF_QXPRIVATEEFFECTSUITE5_VERSION 5
typedef struct {
  LF_Err (*sequence_data_ready)(LF_EffectRef effect_ref);  // 0
  LF_Err (*sequence_data_disposed)(LF_EffectRef effect_ref);  // 1
  // Capacity comes before the destination here and after it in host_text_to_utf16. The types
  // differ, so swapped arguments are a compile error in C++.
  LF_Err (*utf16_to_host_text)(const uint16_t* text, int32_t capacity, char* destination);  // 2
  // The capacity counts UTF-16 units, not bytes: a uint16_t buffer of 64 bytes has a capacity of
  // 32. Passing sizeof of the buffer would claim twice the room there is.
  LF_Err (*host_text_to_utf16)(const char* text, uint16_t* destination, int32_t capacity_units);  // 3
  LF_ReservedEntry unused4;
  // The identity arrives later through the completion, so user_data must stay valid until that has
  // run and must be usable from another thread. A request that is not accepted gets no completion,
  // so the caller then has to release user_data itself. The identity pointer is a parameter of the
  // completion; copy the 16 bytes there if they are needed afterwards.
  LF_Err (*request_source_identity)(LF_EffectRef effect_ref, int32_t selector, const LF_Time* start, const LF_Time* duration, LF_IdentityCompletion completion, void* user_data, int64_t* request);  // 5
  LF_ReservedEntry unused6;
  LF_Err (*analysis_results_stored)(LF_EffectRef effect_ref);  // 7
} LF_QXPrivateEffectSuite5;

#define LF_QXPRIVATEEFFECTSUITE3_NAME "LF QX Private Effect Suite"
#define LF_QXPRIVATEEFFECTSUITE3_VERSION 3
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_Err (*utf16_to_host_text)(const uint16_t* text, int32_t capacity, char* destination);  // 2
  LF_ReservedEntry unused3;
  // The name comes back in a handle instead of a caller's buffer, so there is no capacity to pass
  // and no fixed limit on its length in the signature.
  LF_Err (*get_effect_name)(LF_EffectRef effect_ref, LF_Handle* utf16_name);  // 4
} LF_QXPrivateEffectSuite3;

#define LF_PARAMUTILSSUITE3_NAME "LF Param Utils Suite"
#define LF_PARAMUTILSSUITE3_VERSION 3
typedef struct {
  // The parameter record is const, so the function reads the new state from it and returns nothing
  // through it; index says which parameter is meant.
  LF_Err (*update_param_ui)(LF_EffectRef effect_ref, int32_t index, const LF_ParamDef* param);  // 0
} LF_ParamUtilsSuite3;

#define LF_QXADVAPPSUITE1_NAME "LF QX Adv App Suite"
#define LF_QXADVAPPSUITE1_VERSION 1
typedef struct {
  LF_Err (*refresh_all_windows)(void);  // 0
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_Err (*info_draw_text)(const char* line1, const char* line2);  // 6
  LF_ReservedEntry unused7;
  // The three-line form has its own slot, 8, and does not replace the two-line form in slot 6.
  // Slot 7 between them is reserved.
  LF_Err (*info_draw_text3)(const char* line1, const char* line2, const char* line3);  // 8
} LF_QXAdvAppSuite1;

#define LF_QXADVTIMESUITE3_NAME "LF QX Adv Time Suite"
#define LF_QXADVTIMESUITE3_VERSION 3
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  // The buffer is a plain char pointer with no capacity argument, so neither the compiler nor the
  // function can check its size; the 32 in its name is the one hint to the caller.
  LF_Err (*time_to_text)(LF_InData* in_data, LF_World* world, int32_t value, uint32_t scale, uint8_t a, uint8_t b, char* buffer32);  // 2
} LF_QXAdvTimeSuite3;

#define LF_QXAPPSUITE6_NAME "LF QX App Suite"
#define LF_QXAPPSUITE6_VERSION 6
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_Err (*set_cursor)(int32_t cursor);  // 4
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  // The rectangle belongs to the given context and is passed as const, so a caller can reuse it
  // after the call.
  LF_Err (*invalidate_rect)(LF_ContextH context, const LF_Rect* rect);  // 8
} LF_QXAppSuite6;

#define LF_EFFECTCUSTOMUISUITE1_NAME "LF Effect Custom UI Suite"
#define LF_EFFECTCUSTOMUISUITE1_VERSION 1
typedef struct {
  // The result is an untyped pointer, so the caller must cast it to the right type; the compiler
  // cannot check that cast.
  LF_Err (*get_drawing_reference)(LF_ContextH context, void** reference);  // 0
} LF_EffectCustomUISuite1;

#define QX_PRIVATEEFFECTUISUITE1_NAME "QX Private Effect UI Suite"
#define QX_PRIVATEEFFECTUISUITE1_VERSION 1
typedef struct {
  // Gives two untyped results in one call, panel first. Both are void**, so swapping them
  // compiles.
  LF_Err (*get_event_objects)(void** panel, void** mouse_event);  // 0
} QX_PrivateEffectUISuite1;

#define QX_PLUGINHELPERSUITE1_NAME "QX Plugin Helper Suite"
#define QX_PLUGINHELPERSUITE1_VERSION 1
typedef struct {
  LF_Err (*get_current_tool)(int32_t* tool);  // 0
} QX_PluginHelperSuite1;

#define QX_PRIVATEUTILITYSUITE1_NAME "QX Private Utility Suite"
#define QX_PRIVATEUTILITYSUITE1_VERSION 1
typedef struct {
  LF_ReservedEntry unused0;
  LF_Err (*get_item_frame_duration)(QXGP_ItemH item, int32_t zero, LF_Time* duration);  // 1
} QX_PrivateUtilitySuite1;

#define QX_TESKSUITE1_NAME "QX TESK Suite"
#define QX_TESKSUITE1_VERSION 1
typedef struct {
  // Has the same signature as get_drawing_supplier in AnalysisHostSuite2, but sits in slot 0 here
  // and in slot 2 there, so the tables are not interchangeable.
  LF_Err (*get_drawing_supplier)(void** supplier);  // 0
  LF_Err (*get_ui_node)(void** node);  // 1
} QX_TESKSuite1;

#ifdef __cplusplus
}
// Offsets alone would not notice a missing reserved entry at the end of a table, as in
// LF_WorldSuite2, where the one function is in slot 0. The size checks cover that case: three
// entries are 24 bytes with 8-byte pointers.
static_assert(offsetof(LF_WorldSuite2, new_world) == 0 * sizeof(void*));
static_assert(sizeof(LF_WorldSuite2) == 3 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, sequence_data_ready) == 0 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, sequence_data_disposed) == 1 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, utf16_to_host_text) == 2 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, host_text_to_utf16) == 3 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, request_source_identity) == 5 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite5, analysis_results_stored) == 7 * sizeof(void*));
static_assert(sizeof(LF_QXPrivateEffectSuite5) == 8 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite3, utf16_to_host_text) == 2 * sizeof(void*));
static_assert(offsetof(LF_QXPrivateEffectSuite3, get_effect_name) == 4 * sizeof(void*));
static_assert(sizeof(LF_QXPrivateEffectSuite3) == 5 * sizeof(void*));
static_assert(offsetof(LF_ParamUtilsSuite3, update_param_ui) == 0 * sizeof(void*));
static_assert(sizeof(LF_ParamUtilsSuite3) == 1 * sizeof(void*));
static_assert(offsetof(LF_QXAdvAppSuite1, refresh_all_windows) == 0 * sizeof(void*));
static_assert(offsetof(LF_QXAdvAppSuite1, info_draw_text) == 6 * sizeof(void*));
static_assert(offsetof(LF_QXAdvAppSuite1, info_draw_text3) == 8 * sizeof(void*));
static_assert(sizeof(LF_QXAdvAppSuite1) == 9 * sizeof(void*));
static_assert(offsetof(LF_QXAdvTimeSuite3, time_to_text) == 2 * sizeof(void*));
static_assert(sizeof(LF_QXAdvTimeSuite3) == 3 * sizeof(void*));
static_assert(offsetof(LF_QXAppSuite6, set_cursor) == 4 * sizeof(void*));
static_assert(offsetof(LF_QXAppSuite6, invalidate_rect) == 8 * sizeof(void*));
static_assert(sizeof(LF_QXAppSuite6) == 9 * sizeof(void*));
static_assert(offsetof(LF_EffectCustomUISuite1, get_drawing_reference) == 0 * sizeof(void*));
static_assert(sizeof(LF_EffectCustomUISuite1) == 1 * sizeof(void*));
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
