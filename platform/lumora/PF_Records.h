// The command records of the Lumora effect interface: the basic suite, the
// input and output records, the panel-event, pre-render, smart-render,
// arbitrary-data and changed-parameter blocks, and the two entry types.
#pragma once

#include "lumora/PF_Param.h"
#include "lumora/PF_Types.h"
#include "lumora/PF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Hands out suites by exact name and version; a suite acquired must be
// released by the same name and version.
typedef struct {
  PF_Err (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  PF_Err (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

// Composition-panel interface registration: ten 32-bit fields.
typedef struct {
  int32_t reserved;
  int32_t events;  // 1 composition panel, 2 layer panel
  int32_t comp_ui_width, comp_ui_height, comp_ui_alignment;
  int32_t layer_ui_width, layer_ui_height, layer_ui_alignment;
  int32_t preview_ui_width, preview_ui_height;
} PF_CustomUIInfo;

// One string-table entry: a localisation key with its default text and three
// words the host fills. The table ends with a null key.
typedef struct {
  const char* key;
  int64_t host_words[3];
} PF_StringTableEntry;

typedef struct {
  char tag[2];
  int32_t count;
  PF_StringTableEntry* entries;
} PF_StringTableDescriptor;

typedef struct {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, int32_t index, int32_t what_time,
                           int32_t time_step, uint32_t time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  // index -1 appends.
  PF_Err (*add_param)(PF_ProgPtr effect_ref, int32_t index, const PF_ParamDef* def);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, const PF_CustomUIInfo* info);
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  // The handle is written back over the descriptor pointer.
  PF_Err (*register_string_table)(void** descriptor_in_handle_out, int32_t number);
  const char* (*get_string)(PF_StringTableH table, int32_t index);
  PF_Err (*release_string_table)(PF_StringTableH table);
} PF_InteractCallbacks;

typedef struct {
  const SPBasicSuite* pica_basicP;
  PF_ProgPtr effect_ref;
  PF_InteractCallbacks inter;
  const PF_UtilCallbacks* utils;
  int32_t current_time;
  int32_t time_step;
  int32_t total_time;
  uint32_t time_scale;
  int32_t width;   // the input layer
  int32_t height;
  PF_RationalScale pixel_aspect_ratio;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  int32_t version;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
} PF_InData;

typedef struct {
  uint32_t my_version;
  int32_t out_flags;
  int32_t out_flags2;
  char return_msg[256];
  int32_t num_params;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  int32_t width;  // frame set-up: output size and origin
  int32_t height;
  PF_Point origin;
} PF_OutData;

// Panel events (command 15).
typedef struct {
  void* refcon;
  PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, int32_t time, uint32_t time_scale,
                          PF_FixedPoint* point);
  PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, int32_t time, uint32_t time_scale,
                          PF_FixedPoint* point);
  PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* point);
  PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* point);
  PF_Err (*get_layer_to_comp_xform)(void* refcon, PF_ContextH context, int32_t time, uint32_t time_scale,
                                    A_Matrix3* matrix);
} PF_EventCallbacks;

typedef struct {
  PF_Point screen_point;
  int32_t modifiers;           // 0x200 and 0x800 are read
  int64_t continue_refcon[4];  // handed back with every drag of the same press
  uint8_t send_drag;
  uint8_t last_time;
} PF_DoClickEventInfo;

typedef struct {
  PF_Point screen_point;
  int32_t modifiers;  // as a click's
  int32_t set_cursor;
} PF_AdjustCursorEventInfo;

typedef struct {
  int32_t keycode;
} PF_KeyDownEvent;

typedef struct {
  PF_LRect update_rect;
  int32_t depth;
} PF_DrawEventInfo;

typedef struct {
  PF_ContextH contextH;
  int32_t e_type;
  union {
    PF_DoClickEventInfo do_click;
    PF_AdjustCursorEventInfo adjust_cursor;
    PF_KeyDownEvent key_down;
    PF_DrawEventInfo draw;
  } u;
  int32_t evt_out_flags;
  PF_EventCallbacks cbs;
} PF_EventExtra;

// Smart pre-render (23) and render (24).
typedef struct {
  PF_LRect rect;
  int32_t field;
  int32_t channel_mask;
  uint8_t preserve_rgb_of_zero_alpha;
  uint8_t unused[3];
  int32_t reserved[4];
} PF_RenderRequest;

typedef struct {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  int32_t solid;
  int32_t reserved;
} PF_CheckoutResult;

typedef struct {
  PF_RenderRequest output_request;
  int16_t bitdepth;
} PF_PreRenderInput;

typedef struct {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  uint8_t solid;
  void* pre_render_data;
} PF_PreRenderOutput;

typedef struct {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, int32_t index, int32_t checkout_id,
                           const PF_RenderRequest* req, int32_t what_time, int32_t time_step,
                           uint32_t time_scale, PF_CheckoutResult* result);
} PF_PreRenderCallbacks;

typedef struct {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct {
  PF_RenderRequest output_request;
  int16_t bitdepth;  // 8, 16 or 32
  void* pre_render_data;
} PF_SmartRenderInput;

typedef struct {
  // A check-out that gives no image needs no check-in.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id, PF_EffectWorld** pixels);  // 0
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id);                           // 1
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);                            // 2
} PF_SmartRenderCallbacks;

typedef struct {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

// Arbitrary-data callbacks (command 22): selector, registration id, then
// the selector's arguments, each list led by an unused reference value.
typedef struct {
  int32_t which_function;
  int16_t id;
  int16_t padding;
  union {
    struct { void* refconPV; PF_ArbitraryH* arbPH; } new_func_params;
    struct { void* refconPV; PF_ArbitraryH arbH; } dispose_func_params;
    struct { void* refconPV; PF_ArbitraryH src_arbH; PF_ArbitraryH* dst_arbPH; } copy_func_params;
    struct { void* refconPV; PF_ArbitraryH arbH; uint32_t* flat_data_sizePLu; } flat_size_func_params;
    struct { void* refconPV; PF_ArbitraryH arbH; uint32_t buf_sizeLu; void* flat_dataPV; } flatten_func_params;
    struct { void* refconPV; uint32_t buf_sizeLu; const void* flat_dataPV; PF_ArbitraryH* arbPH; } unflatten_func_params;
    struct { void* refconPV; PF_ArbitraryH left_arbH; PF_ArbitraryH right_arbH; double tF; PF_ArbitraryH* interpPH; } interp_func_params;
    struct { void* refconPV; PF_ArbitraryH a_arbH; PF_ArbitraryH b_arbH; int32_t* compareP; } compare_func_params;
  } u;
} PF_ArbParamsExtra;

// Command 13: the first word is the changed parameter's index.
typedef struct {
  int32_t param_index;
} PF_UserChangedParamExtra;

typedef PF_Err (*PF_CmdEntry)(int32_t command, PF_InData* in_data, PF_OutData* out_data,
                              PF_ParamDef* params[], PF_LayerDef* output, void* extra);

typedef PF_Err (*PF_RegisterCallback)(void* host, const char* name_key, const char* match_name,
                                      const char* category_key, const char* entry_point_name,
                                      int32_t kind, int32_t v1, int32_t v2, int32_t v3);

typedef PF_Err (*PF_PluginDataEntryFunction)(void* host, PF_RegisterCallback callback, void* reserved1,
                                             void* reserved2);

#ifdef __cplusplus
}
static_assert(offsetof(PF_SmartRenderCallbacks, checkout_layer_pixels) == 0);
static_assert(offsetof(PF_EventExtra, e_type) == sizeof(void*), "the event type follows the context");
static_assert(offsetof(PF_ArbParamsExtra, id) == 4);
#endif
