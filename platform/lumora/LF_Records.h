// The command records of the Lumora effect interface: the basic suite, the
// input and output records, the panel-event, pre-render, smart-render,
// arbitrary-data and changed-parameter blocks, and the two entry types.
#pragma once

#include "lumora/LF_Param.h"
#include "lumora/LF_Types.h"
#include "lumora/LF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Hands out suites by exact name and version; a suite acquired must be
// released by the same name and version.
typedef struct {
  LF_Err (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  LF_Err (*ReleaseSuite)(const char* name, int32_t version);
} LF_BasicSuite;

// Composition-panel interface registration: ten 32-bit fields.
typedef struct {
  int32_t reserved;
  int32_t events;  // 1 composition panel, 2 layer panel
  int32_t comp_ui_width, comp_ui_height, comp_ui_alignment;
  int32_t layer_ui_width, layer_ui_height, layer_ui_alignment;
  int32_t preview_ui_width, preview_ui_height;
} LF_CustomUIInfo;

// One string-table entry: a localisation key with its default text and three
// words the host fills. The table ends with a null key.
typedef struct {
  const char* key;
  int64_t host_words[3];
} LF_StringTableEntry;

typedef struct {
  char tag[2];
  int32_t count;
  LF_StringTableEntry* entries;
} LF_StringTableDescriptor;

typedef struct {
  LF_Err (*checkout_param)(LF_EffectRef effect_ref, int32_t index, int32_t what_time,
                           int32_t time_step, uint32_t time_scale, LF_ParamDef* param);
  LF_Err (*checkin_param)(LF_EffectRef effect_ref, LF_ParamDef* param);
  // index -1 appends.
  LF_Err (*add_param)(LF_EffectRef effect_ref, int32_t index, const LF_ParamDef* def);
  LF_Err (*register_ui)(LF_EffectRef effect_ref, const LF_CustomUIInfo* info);
  LF_Err (*abort)(LF_EffectRef effect_ref);
  // The handle is written back over the descriptor pointer.
  LF_Err (*register_string_table)(void** descriptor_in_handle_out, int32_t number);
  const char* (*get_string)(LF_StringTableH table, int32_t index);
  LF_Err (*release_string_table)(LF_StringTableH table);
} LF_HostCallbacks;

typedef struct {
  const LF_BasicSuite* basic_suite;
  LF_EffectRef effect_ref;
  LF_HostCallbacks host;
  const LF_UtilityCallbacks* utils;
  int32_t current_time;
  int32_t time_step;
  int32_t total_time;
  uint32_t time_scale;
  int32_t width;   // the input layer
  int32_t height;
  LF_RationalScale pixel_aspect_ratio;
  LF_RationalScale downsample_x;
  LF_RationalScale downsample_y;
  int32_t version;
  LF_Handle global_data;
  LF_Handle sequence_data;
  LF_Handle frame_data;
} LF_InData;

typedef struct {
  uint32_t effect_version;
  int32_t out_flags;
  int32_t out_flags2;
  char return_msg[256];
  int32_t num_params;
  LF_Handle global_data;
  LF_Handle sequence_data;
  LF_Handle frame_data;
  int32_t width;  // frame set-up: output size and origin
  int32_t height;
  LF_Point origin;
} LF_OutData;

// Panel events (command 15).
typedef struct {
  void* refcon;
  LF_Err (*layer_to_comp)(void* refcon, LF_ContextH context, int32_t time, uint32_t time_scale,
                          LF_FixedPoint* point);
  LF_Err (*comp_to_layer)(void* refcon, LF_ContextH context, int32_t time, uint32_t time_scale,
                          LF_FixedPoint* point);
  LF_Err (*source_to_frame)(void* refcon, LF_ContextH context, LF_FixedPoint* point);
  LF_Err (*frame_to_source)(void* refcon, LF_ContextH context, LF_FixedPoint* point);
  LF_Err (*get_layer_to_comp_xform)(void* refcon, LF_ContextH context, int32_t time, uint32_t time_scale,
                                    LF_Matrix3* matrix);
} LF_EventCallbacks;

typedef struct {
  LF_Point screen_point;
  int32_t modifiers;           // 0x200 and 0x800 are read
  int64_t continue_refcon[4];  // handed back with every drag of the same press
  uint8_t send_drag;
  uint8_t last_time;
} LF_ClickEventInfo;

typedef struct {
  LF_Point screen_point;
  int32_t modifiers;  // as a click's
  int32_t set_cursor;
} LF_AdjustCursorEventInfo;

typedef struct {
  int32_t keycode;
} LF_KeyDownEvent;

typedef struct {
  LF_Rect update_rect;
  int32_t depth;
} LF_DrawEventInfo;

typedef struct {
  LF_ContextH context;
  int32_t event_type;
  union {
    LF_ClickEventInfo click;
    LF_AdjustCursorEventInfo adjust_cursor;
    LF_KeyDownEvent key_down;
    LF_DrawEventInfo draw;
  } u;
  int32_t event_out_flags;
  LF_EventCallbacks callbacks;
} LF_EventExtra;

// Smart pre-render (23) and render (24).
typedef struct {
  LF_Rect rect;
  int32_t field;
  int32_t channel_mask;
  uint8_t preserve_rgb_of_zero_alpha;
  uint8_t unused[3];
  int32_t reserved[4];
} LF_RenderRequest;

typedef struct {
  LF_Rect result_rect;
  LF_Rect max_result_rect;
  LF_RationalScale par;
  int32_t solid;
  int32_t reserved;
} LF_CheckoutResult;

typedef struct {
  LF_RenderRequest output_request;
  int16_t bitdepth;
} LF_PreRenderInput;

typedef struct {
  LF_Rect result_rect;
  LF_Rect max_result_rect;
  uint8_t solid;
  void* pre_render_data;
} LF_PreRenderOutput;

typedef struct {
  LF_Err (*checkout_layer)(LF_EffectRef effect_ref, int32_t index, int32_t checkout_id,
                           const LF_RenderRequest* req, int32_t what_time, int32_t time_step,
                           uint32_t time_scale, LF_CheckoutResult* result);
} LF_PreRenderCallbacks;

typedef struct {
  LF_PreRenderInput* input;
  LF_PreRenderOutput* output;
  LF_PreRenderCallbacks* callbacks;
} LF_PreRenderExtra;

typedef struct {
  LF_RenderRequest output_request;
  int16_t bitdepth;  // 8, 16 or 32
  void* pre_render_data;
} LF_SmartRenderInput;

typedef struct {
  // A check-out that gives no image needs no check-in.
  LF_Err (*checkout_layer_pixels)(LF_EffectRef effect_ref, int32_t checkout_id, LF_World** pixels);  // 0
  LF_Err (*checkin_layer_pixels)(LF_EffectRef effect_ref, int32_t checkout_id);                           // 1
  LF_Err (*checkout_output)(LF_EffectRef effect_ref, LF_World** output);                            // 2
} LF_SmartRenderCallbacks;

typedef struct {
  LF_SmartRenderInput* input;
  LF_SmartRenderCallbacks* callbacks;
} LF_SmartRenderExtra;

// Arbitrary-data callbacks (command 22): selector, registration id, then
// the selector's arguments, each list led by an unused reference value.
typedef struct {
  int32_t which_function;
  int16_t id;
  int16_t padding;
  union {
    struct { void* refcon; LF_ArbitraryH* arb_out; } new_func_params;
    struct { void* refcon; LF_ArbitraryH arb; } dispose_func_params;
    struct { void* refcon; LF_ArbitraryH source; LF_ArbitraryH* destination_out; } copy_func_params;
    struct { void* refcon; LF_ArbitraryH arb; uint32_t* flat_size_out; } flat_size_func_params;
    struct { void* refcon; LF_ArbitraryH arb; uint32_t buffer_size; void* flat_data; } flatten_func_params;
    struct { void* refcon; uint32_t buffer_size; const void* flat_data; LF_ArbitraryH* arb_out; } unflatten_func_params;
    struct { void* refcon; LF_ArbitraryH left; LF_ArbitraryH right; double t; LF_ArbitraryH* interpolated_out; } interp_func_params;
    struct { void* refcon; LF_ArbitraryH first; LF_ArbitraryH second; int32_t* result_out; } compare_func_params;
  } u;
} LF_ArbitraryDataExtra;

// Command 13: the first word is the changed parameter's index.
typedef struct {
  int32_t param_index;
} LF_UserChangedParamExtra;

typedef LF_Err (*LF_CommandEntry)(int32_t command, LF_InData* in_data, LF_OutData* out_data,
                              LF_ParamDef* params[], LF_LayerWorld* output, void* extra);

typedef LF_Err (*LF_RegisterCallback)(void* host, const char* name_key, const char* match_name,
                                      const char* category_key, const char* entry_point_name,
                                      int32_t kind, int32_t v1, int32_t v2, int32_t v3);

typedef LF_Err (*LF_PluginDataEntryFunction)(void* host, LF_RegisterCallback callback, void* reserved1,
                                             void* reserved2);

#ifdef __cplusplus
}
static_assert(offsetof(LF_SmartRenderCallbacks, checkout_layer_pixels) == 0);
static_assert(offsetof(LF_EventExtra, event_type) == sizeof(void*), "the event type follows the context");
static_assert(offsetof(LF_ArbitraryDataExtra, id) == 4);
#endif
