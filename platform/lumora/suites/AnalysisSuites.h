// Suites of the analysis host: temporary projects, the drawing supplier,
// render wait and storage settings, the analysis-server connection and the
// Vistrel host hooks.
#pragma once

#include "lumora/LF_Param.h"
#include "lumora/LF_Records.h"
#include "lumora/LF_Types.h"
#include "lumora/LF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Name and version together identify a table, as in the pair that keys SuiteMap, so a changed
// layout needs a new version number.
#define ANALYSISHOSTSUITE2_NAME "Analysis Host Suite"
#define ANALYSISHOSTSUITE2_VERSION 2
typedef struct {
  // The [16] on a parameter is only a pointer to the compiler, so the caller must itself provide
  // 16 readable bytes. The path comes back in a handle, while delete_temp_project takes a plain
  // pointer to the UTF-16 text.
  LF_Err (*make_temp_project)(const uint8_t source_id[16], LF_Handle* utf16_path);  // 0
  LF_Err (*delete_temp_project)(const uint16_t* utf16_path);  // 1
  LF_Err (*get_drawing_supplier)(void** supplier);  // 2
  LF_Err (*render_must_wait)(uint8_t* wait);  // 3
  LF_Err (*store_uncompressed)(uint8_t* uncompressed);  // 4
  LF_Err (*user_restart)(LF_EffectRef effect_ref);  // 5
} AnalysisHostSuite2;

#define ANALYSISSERVERHOSTSUITE1_NAME "Analysis Server Host Suite"
#define ANALYSISSERVERHOSTSUITE1_VERSION 1
typedef struct {
  LF_Err (*get_connection_manager)(uint8_t create, void** manager);  // 0
} AnalysisServerHostSuite1;

#define VISTRELHOSTSUITE1_NAME "Vistrel Host Suite"
#define VISTRELHOSTSUITE1_VERSION 1
typedef struct {
  LF_Err (*get_text_scale_divisor)(double* divisor);  // 0
  LF_Err (*last_created_layer)(QXGP_LayerH layer);  // 1
  // The matrices are three separate outputs beside the ignore count, so a caller provides storage
  // for all four results.
  LF_Err (*get_overlay_ignore)(LF_ContextH context, int32_t* ignore, LF_Matrix4* m0, LF_Matrix4* m1, LF_Matrix4* m2);  // 2
} VistrelHostSuite1;

#ifdef __cplusplus
}
// These checks tie the slot numbers in the comments to the real layout, counted in pointer sizes.
// With 8-byte pointers user_restart must lie at byte 40 and the table must take 48 bytes. They sit
// inside the __cplusplus block, so a plain C build does not run them.
static_assert(offsetof(AnalysisHostSuite2, make_temp_project) == 0 * sizeof(void*));
static_assert(offsetof(AnalysisHostSuite2, delete_temp_project) == 1 * sizeof(void*));
static_assert(offsetof(AnalysisHostSuite2, get_drawing_supplier) == 2 * sizeof(void*));
static_assert(offsetof(AnalysisHostSuite2, render_must_wait) == 3 * sizeof(void*));
static_assert(offsetof(AnalysisHostSuite2, store_uncompressed) == 4 * sizeof(void*));
static_assert(offsetof(AnalysisHostSuite2, user_restart) == 5 * sizeof(void*));
static_assert(sizeof(AnalysisHostSuite2) == 6 * sizeof(void*));
static_assert(offsetof(AnalysisServerHostSuite1, get_connection_manager) == 0 * sizeof(void*));
static_assert(sizeof(AnalysisServerHostSuite1) == 1 * sizeof(void*));
static_assert(offsetof(VistrelHostSuite1, get_text_scale_divisor) == 0 * sizeof(void*));
static_assert(offsetof(VistrelHostSuite1, last_created_layer) == 1 * sizeof(void*));
static_assert(offsetof(VistrelHostSuite1, get_overlay_ignore) == 2 * sizeof(void*));
static_assert(sizeof(VistrelHostSuite1) == 3 * sizeof(void*));
#endif
