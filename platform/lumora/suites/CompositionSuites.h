// The QXGP composition suites. Two versions of a suite are two tables
// over one composition.
#pragma once

#include "lumora/LF_Param.h"
#include "lumora/LF_Records.h"
#include "lumora/LF_Types.h"
#include "lumora/LF_Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

// Two kinds of constant share this enum. The Flag values are single bits, to be combined with |
// and tested with &: item flags of 0x14 mean both HAS_VIDEO and USE_PROXY, and layer flags of 0x81
// mean ACTIVE and COLLAPSE. The Type values are plain numbers to compare with ==;
// QXGP_ObjectType_AV is 0, so a bit test would not find it.
enum {
  QXGP_ItemType_FOOTAGE = 4,
  QXGP_ItemFlag_HAS_VIDEO = 0x10,
  QXGP_ItemFlag_USE_PROXY = 0x4,
  QXGP_LayerFlag_ACTIVE = 0x1,     // set on every new layer
  QXGP_LayerFlag_COLLAPSE = 0x80,  // collapse transformations
  QXGP_LayerFlag_TIME_REMAPPING = 0x400,
  QXGP_ObjectType_AV = 0,
  QXGP_ObjectType_LIGHT = 1,
  QXGP_ObjectType_CAMERA = 2,
  QXGP_ObjectType_TEXT = 3,
};

// 72 bytes; words at bytes 6 (field type), 10 (field order) and 28 are read.
typedef struct {
  // A byte array has alignment 1, so a word inside it may not be aligned for its own type. Copy
  // words out with memcpy instead of reading through a cast pointer; offsets 6 and 10, for
  // example, are not multiples of four.
  uint8_t bytes[72];
} QXGP_FootageInterp;

typedef struct {
  // Alpha comes first, so a positional initialiser reads {alpha, red, green, blue}. Values written
  // in the usual red, green, blue, alpha order would compile and shift each channel.
  double alpha, red, green, blue;
} QXGP_ColorVal;

// A stream value: the stream it came from and up to four doubles, or a text.
typedef struct {
  QXGP_StreamRefH stream;
  // The doubles and the text handle share the same storage, and nothing in the record says which
  // one is in use. The reader has to know that from the kind of stream; get_layer_stream_value
  // reports a stream type along with the value.
  union {
    double v[4];
    QXGP_TextDocumentH text_document;
  } val;
} QXGP_StreamValue;

#define QXGP_LFINTERFACESUITE1_NAME "QXGP LF Interface Suite"
#define QXGP_LFINTERFACESUITE1_VERSION 1
typedef struct {
  LF_Err (*get_effect_layer)(LF_EffectRef effect_ref, QXGP_LayerH* layer);  // 0
  // A reserved entry takes up one pointer, which keeps the functions after it at their slot.
  // Without this one, convert_effect_to_comp_time would move from slot 2 to slot 1 and callers
  // would reach the wrong function.
  LF_ReservedEntry unused1;
  // The effect time comes as a count and its scale in two arguments, while the result is a single
  // LF_Time. That result has the type get_comp_camera takes, so the two calls can be chained.
  LF_Err (*convert_effect_to_comp_time)(LF_EffectRef effect_ref, int32_t time, uint32_t time_scale, LF_Time* comp_time);  // 2
  LF_Err (*get_comp_camera)(LF_EffectRef effect_ref, const LF_Time* comp_time, QXGP_LayerH* camera);  // 3
} QXGP_LFInterfaceSuite1;

// This name is shared with version 13, whose slots differ. Slot 10 sets a flag here and reads the
// flags there, and slot 34 converts layer to comp time here but comp to layer time there. The two
// slot 34 functions even have the same parameter types, so a table used as the wrong version would
// convert in the opposite direction without any error from the compiler.
#define QXGP_LAYERSUITE8_NAME "QXGP Layer Suite"
#define QXGP_LAYERSUITE8_VERSION 8
typedef struct {
  LF_Err (*get_comp_num_layers)(QXGP_CompH comp, int32_t* count);  // 0
  LF_Err (*get_comp_layer_by_index)(QXGP_CompH comp, int32_t index, QXGP_LayerH* layer);  // 1
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_Err (*get_layer_parent_comp)(QXGP_LayerH layer, QXGP_CompH* comp);  // 5
  // Both arrays are plain pointers to the compiler, so the length 256 is a duty of the caller: two
  // separate buffers of 256 chars each. Version 13 hands the names back in memory handles instead.
  LF_Err (*get_layer_name)(QXGP_LayerH layer, char layer_name[256], char source_name[256]);  // 6
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  // Takes a flag and its new value, so a single flag can be changed without first reading the
  // others and writing them back.
  LF_Err (*set_layer_flag)(QXGP_LayerH layer, int32_t flag, uint8_t value);  // 10
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_ReservedEntry unused13;
  LF_ReservedEntry unused14;
  LF_ReservedEntry unused15;
  // In point and duration are set in one call, whereas version 13 reads them through two,
  // get_layer_in_point and get_layer_duration. One time_mode covers both values here.
  LF_Err (*set_layer_in_point_and_duration)(QXGP_LayerH layer, int32_t time_mode, const LF_Time* in_point, const LF_Time* duration);  // 16
  LF_ReservedEntry unused17;
  LF_ReservedEntry unused18;
  LF_ReservedEntry unused19;
  LF_ReservedEntry unused20;
  LF_ReservedEntry unused21;
  LF_ReservedEntry unused22;
  LF_ReservedEntry unused23;
  LF_ReservedEntry unused24;
  LF_ReservedEntry unused25;
  LF_ReservedEntry unused26;
  LF_Err (*get_layer_object_type)(QXGP_LayerH layer, int32_t* type);  // 27
  LF_ReservedEntry unused28;
  LF_ReservedEntry unused29;
  LF_ReservedEntry unused30;
  LF_ReservedEntry unused31;
  LF_ReservedEntry unused32;
  // This function and the next are a pair in opposite directions with identical parameter types.
  // The input is the const pointer in the middle and the output comes last, so calling the wrong
  // one of the two compiles without a warning.
  LF_Err (*convert_comp_to_layer_time)(QXGP_LayerH layer, const LF_Time* comp_time, LF_Time* layer_time);  // 33
  LF_Err (*convert_layer_to_comp_time)(QXGP_LayerH layer, const LF_Time* layer_time, LF_Time* comp_time);  // 34
  LF_ReservedEntry unused35;
  // The last named slot sets the size of the table: index 36 makes 37 entries. An entry added
  // after it also needs the size check at the end of the header changed.
  LF_Err (*get_layer_id)(QXGP_LayerH layer, int32_t* id);  // 36
} QXGP_LayerSuite8;

// An effect that needs functions from both layer tables has to ask for both versions under this
// one name and keep the two pointers apart. For example, get_layer_source_item is named only here
// and get_layer_id only in version 8.
#define QXGP_LAYERSUITE13_NAME "QXGP Layer Suite"
#define QXGP_LAYERSUITE13_VERSION 13
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_Err (*get_layer_source_item)(QXGP_LayerH layer, QXGP_ItemH* item);  // 4
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  // The names come back as QXGP_MemHandle, the type that QXGP_MemorySuite1 locks, unlocks and
  // frees. The caller therefore needs that suite as well to read the text and to release both
  // handles.
  LF_Err (*get_layer_name)(int32_t plugin_id, QXGP_LayerH layer, QXGP_MemHandle* layer_name, QXGP_MemHandle* source_name);  // 7
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  // Returns all flags in one word, to be tested bit by bit against the QXGP_LayerFlag_ values.
  // Version 8 has set_layer_flag in this slot.
  LF_Err (*get_layer_flags)(QXGP_LayerH layer, int32_t* flags);  // 10
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_ReservedEntry unused13;
  LF_ReservedEntry unused14;
  LF_Err (*get_layer_in_point)(QXGP_LayerH layer, int32_t time_mode, LF_Time* in_point);  // 15
  LF_Err (*get_layer_duration)(QXGP_LayerH layer, int32_t time_mode, LF_Time* duration);  // 16
  LF_ReservedEntry unused17;
  LF_ReservedEntry unused18;
  LF_ReservedEntry unused19;
  LF_ReservedEntry unused20;
  LF_ReservedEntry unused21;
  LF_ReservedEntry unused22;
  LF_ReservedEntry unused23;
  LF_ReservedEntry unused24;
  LF_ReservedEntry unused25;
  LF_ReservedEntry unused26;
  LF_ReservedEntry unused27;
  LF_ReservedEntry unused28;
  LF_ReservedEntry unused29;
  LF_ReservedEntry unused30;
  LF_ReservedEntry unused31;
  LF_ReservedEntry unused32;
  LF_ReservedEntry unused33;
  LF_Err (*convert_comp_to_layer_time)(QXGP_LayerH layer, const LF_Time* comp_time, LF_Time* layer_time);  // 34
  LF_ReservedEntry unused35;
  LF_ReservedEntry unused36;
  LF_ReservedEntry unused37;
  // The time is given in comp time, not layer time, so a caller holding a layer time has to
  // convert it first. Version 8 has convert_layer_to_comp_time for that.
  LF_Err (*get_layer_to_world_xform)(QXGP_LayerH layer, const LF_Time* comp_time, LF_Matrix4* transform);  // 38
} QXGP_LayerSuite13;

// Versions 13 and 11 share the name but not their functions: type and flags are named here, the
// item id only in version 11. Version 11 is also one entry shorter, so reading slot 10 through its
// table would go past the end.
#define QXGP_ITEMSUITE13_NAME "QXGP Item Suite"
#define QXGP_ITEMSUITE13_VERSION 13
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  // The result is 16 bits wide, unlike the int32_t of get_layer_object_type. Passing the address
  // of an int32_t through a cast would leave half of that variable unwritten.
  LF_Err (*get_item_type)(QXGP_ItemH item, int16_t* type);  // 5
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  LF_Err (*get_item_flags)(QXGP_ItemH item, int32_t* flags);  // 10
} QXGP_ItemSuite13;

#define QXGP_ITEMSUITE11_NAME "QXGP Item Suite"
#define QXGP_ITEMSUITE11_VERSION 11
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_Err (*get_item_id)(QXGP_ItemH item, int32_t* id);  // 9
} QXGP_ItemSuite11;

#define QXGP_FOOTAGESUITE11_NAME "QXGP Footage Suite"
#define QXGP_FOOTAGESUITE11_VERSION 11
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  // Fills the 72-byte record that the caller provides. Its fields have no names, so the result is
  // read by the byte offsets given at QXGP_FootageInterp.
  LF_Err (*get_footage_interpretation)(QXGP_ItemH item, uint8_t use_proxy, QXGP_FootageInterp* interpretation);  // 10
} QXGP_FootageSuite11;

#define QXGP_MEMORYSUITE1_NAME "QXGP Memory Suite"
#define QXGP_MEMORYSUITE1_VERSION 1
// The functions form a sequence for a handle received elsewhere, such as a layer name: lock it to
// get the data pointer, read, unlock, then free. The pointer from the lock must not be used after
// the unlock, so text that is needed longer has to be copied before.
typedef struct {
  LF_ReservedEntry unused0;
  LF_Err (*free_mem_handle)(QXGP_MemHandle handle);  // 1
  LF_Err (*lock_mem_handle)(QXGP_MemHandle handle, void** data);  // 2
  LF_Err (*unlock_mem_handle)(QXGP_MemHandle handle);  // 3
} QXGP_MemorySuite1;

#define QXGP_CAMERASUITE2_NAME "QXGP Camera Suite"
#define QXGP_CAMERASUITE2_VERSION 2
typedef struct {
  LF_ReservedEntry unused0;
  // A camera is passed as an ordinary QXGP_LayerH, so the compiler accepts any layer here.
  // get_layer_object_type gives the means to tell cameras from other layers first.
  LF_Err (*get_camera_type)(QXGP_LayerH camera, int32_t* type);  // 1
} QXGP_CameraSuite2;

#define QXGP_LIGHTSUITE2_NAME "QXGP Light Suite"
#define QXGP_LIGHTSUITE2_VERSION 2
typedef struct {
  LF_Err (*get_light_type)(QXGP_LayerH light, int32_t* type);  // 0
  LF_Err (*set_light_type)(QXGP_LayerH light, int32_t type);  // 1
} QXGP_LightSuite2;

#define QXGP_STREAMSUITE9_NAME "QXGP Stream Suite"
#define QXGP_STREAMSUITE9_VERSION 9
// There are two ways to read a stream. One opens a stream reference, gets a value from it, and
// then disposes of the value and the reference; the other, get_layer_stream_value, goes straight
// from layer and stream number to the value. Writing needs the first way, because set_stream_value
// takes a reference.
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_Err (*get_new_layer_stream)(int32_t plugin_id, QXGP_LayerH layer, int32_t stream, QXGP_StreamRefH* stream_ref);  // 3
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_Err (*dispose_stream)(QXGP_StreamRefH stream_ref);  // 7
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  LF_ReservedEntry unused10;
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_Err (*get_new_stream_value)(int32_t plugin_id, QXGP_StreamRefH stream_ref, int32_t time_mode, const LF_Time* time, uint8_t pre_expression, QXGP_StreamValue* value);  // 13
  // Takes the whole value record, not the stream, and is separate from dispose_stream: a reference
  // can deliver several values, each with its own disposal.
  LF_Err (*dispose_stream_value)(QXGP_StreamValue* value);  // 14
  LF_Err (*set_stream_value)(int32_t plugin_id, QXGP_StreamRefH stream_ref, QXGP_StreamValue* value);  // 15
  // Needs neither a plugin id nor a stream reference, so there is no reference to dispose of. It
  // also returns the stream type, which get_new_stream_value does not.
  LF_Err (*get_layer_stream_value)(QXGP_LayerH layer, int32_t stream, int32_t time_mode, const LF_Time* time, uint8_t pre_expression, QXGP_StreamValue* value, int32_t* stream_type);  // 16
} QXGP_StreamSuite9;

// Shares its name with version 19 and names just the camera function, in slot 17. That slot is
// reserved in version 19, so a camera has to be made through this table.
#define QXGP_COMPSUITE18_NAME "QXGP Comp Suite"
#define QXGP_COMPSUITE18_VERSION 18
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  LF_ReservedEntry unused10;
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_ReservedEntry unused13;
  LF_ReservedEntry unused14;
  LF_ReservedEntry unused15;
  LF_ReservedEntry unused16;
  LF_Err (*create_camera_in_comp)(const uint16_t* name, LF_FloatPoint centre, QXGP_CompH comp, QXGP_LayerH* camera);  // 17
} QXGP_CompSuite18;

#define QXGP_COMPSUITE19_NAME "QXGP Comp Suite"
#define QXGP_COMPSUITE19_VERSION 19
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  LF_ReservedEntry unused10;
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_ReservedEntry unused13;
  LF_ReservedEntry unused14;
  LF_ReservedEntry unused15;
  // Name, colour and duration are passed by pointer, but width and height by value. The colour is
  // a QXGP_ColorVal, so alpha leads there too.
  LF_Err (*create_solid_in_comp)(const uint16_t* name, int32_t width, int32_t height, const QXGP_ColorVal* color, QXGP_CompH comp, const LF_Time* duration, QXGP_LayerH* solid);  // 16
  LF_ReservedEntry unused17;
  LF_Err (*create_light_in_comp)(const uint16_t* name, LF_FloatPoint centre, QXGP_CompH comp, QXGP_LayerH* light);  // 18
  LF_ReservedEntry unused19;
  LF_ReservedEntry unused20;
  LF_ReservedEntry unused21;
  LF_ReservedEntry unused22;
  LF_ReservedEntry unused23;
  LF_ReservedEntry unused24;
  LF_ReservedEntry unused25;
  LF_ReservedEntry unused26;
  // Unlike the solid and light functions, this one takes no name. The text itself is set in
  // further steps, through the text_document handle of a stream value and set_text in
  // QXGP_TextDocumentSuite1.
  LF_Err (*create_text_layer_in_comp)(QXGP_CompH comp, uint8_t select_new, QXGP_LayerH* text_layer);  // 27
} QXGP_CompSuite19;

#define QXGP_UTILITYSUITE11_NAME "QXGP Utility Suite"
#define QXGP_UTILITYSUITE11_VERSION 11
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  // end_undo_group takes no argument, so a group is closed by call order alone. A caller that
  // returns early on an error after this call must still end the group.
  LF_Err (*start_undo_group)(const char* name);  // 6
  // The explicit void matters when the header is compiled as C, where empty parentheses could mean
  // unspecified arguments instead of none.
  LF_Err (*end_undo_group)(void);  // 7
} QXGP_UtilitySuite11;

#define QXGP_KEYFRAMESUITE4_NAME "QXGP Keyframe Suite"
#define QXGP_KEYFRAMESUITE4_VERSION 4
// Keyframes are added in a batch: start_add_keyframes opens it, add_keyframe makes a key at a time
// and returns its index, set_add_keyframe gives that index its value, and end_add_keyframes closes
// the batch. The stream is named only at the start; the later calls take the batch handle.
typedef struct {
  LF_ReservedEntry unused0;
  LF_ReservedEntry unused1;
  LF_ReservedEntry unused2;
  LF_ReservedEntry unused3;
  LF_ReservedEntry unused4;
  LF_ReservedEntry unused5;
  LF_ReservedEntry unused6;
  LF_ReservedEntry unused7;
  LF_ReservedEntry unused8;
  LF_ReservedEntry unused9;
  LF_ReservedEntry unused10;
  LF_ReservedEntry unused11;
  LF_ReservedEntry unused12;
  LF_ReservedEntry unused13;
  LF_ReservedEntry unused14;
  LF_ReservedEntry unused15;
  LF_Err (*start_add_keyframes)(QXGP_StreamRefH stream_ref, QXGP_AddKeyframesInfoH* batch);  // 16
  LF_Err (*add_keyframe)(QXGP_AddKeyframesInfoH batch, int32_t time_mode, const LF_Time* time, int32_t* index);  // 17
  LF_Err (*set_add_keyframe)(QXGP_AddKeyframesInfoH batch, int32_t index, const QXGP_StreamValue* value);  // 18
  // The commit argument comes before the batch and says whether the added keys are kept. An error
  // path therefore also ends the batch, with commit 0, instead of leaving it open.
  LF_Err (*end_add_keyframes)(uint8_t commit, QXGP_AddKeyframesInfoH batch);  // 19
} QXGP_KeyframeSuite4;

#define QXGP_TEXTDOCUMENTSUITE1_NAME "QXGP Text Document Suite"
#define QXGP_TEXTDOCUMENTSUITE1_VERSION 1
typedef struct {
  LF_ReservedEntry unused0;
  // The length is passed beside the text, unlike the layer names in the comp suites, which come as
  // a bare pointer.
  LF_Err (*set_text)(QXGP_TextDocumentH document, const uint16_t* text, int32_t length);  // 1
} QXGP_TextDocumentSuite1;

#ifdef __cplusplus
}
// Each named function is checked against its slot and each table against its entry count. Adding a
// function in a reserved slot means replacing that entry, not inserting beside it; an insertion
// would shift the following functions by one pointer and stop the build here.
static_assert(offsetof(QXGP_LFInterfaceSuite1, get_effect_layer) == 0 * sizeof(void*));
static_assert(offsetof(QXGP_LFInterfaceSuite1, convert_effect_to_comp_time) == 2 * sizeof(void*));
static_assert(offsetof(QXGP_LFInterfaceSuite1, get_comp_camera) == 3 * sizeof(void*));
static_assert(sizeof(QXGP_LFInterfaceSuite1) == 4 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_comp_num_layers) == 0 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_comp_layer_by_index) == 1 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_layer_parent_comp) == 5 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_layer_name) == 6 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, set_layer_flag) == 10 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, set_layer_in_point_and_duration) == 16 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_layer_object_type) == 27 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, convert_comp_to_layer_time) == 33 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, convert_layer_to_comp_time) == 34 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite8, get_layer_id) == 36 * sizeof(void*));
static_assert(sizeof(QXGP_LayerSuite8) == 37 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_source_item) == 4 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_name) == 7 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_flags) == 10 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_in_point) == 15 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_duration) == 16 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, convert_comp_to_layer_time) == 34 * sizeof(void*));
static_assert(offsetof(QXGP_LayerSuite13, get_layer_to_world_xform) == 38 * sizeof(void*));
// At 39 entries this is the longest table in the header, close to the limit of kMaxSlots, 40, that
// FillUnserved accepts. One more slot would fit; a table of 41 would fail its static_assert until
// the limit is raised.
static_assert(sizeof(QXGP_LayerSuite13) == 39 * sizeof(void*));
static_assert(offsetof(QXGP_ItemSuite13, get_item_type) == 5 * sizeof(void*));
static_assert(offsetof(QXGP_ItemSuite13, get_item_flags) == 10 * sizeof(void*));
static_assert(sizeof(QXGP_ItemSuite13) == 11 * sizeof(void*));
static_assert(offsetof(QXGP_ItemSuite11, get_item_id) == 9 * sizeof(void*));
static_assert(sizeof(QXGP_ItemSuite11) == 10 * sizeof(void*));
static_assert(offsetof(QXGP_FootageSuite11, get_footage_interpretation) == 10 * sizeof(void*));
static_assert(sizeof(QXGP_FootageSuite11) == 11 * sizeof(void*));
static_assert(offsetof(QXGP_MemorySuite1, free_mem_handle) == 1 * sizeof(void*));
static_assert(offsetof(QXGP_MemorySuite1, lock_mem_handle) == 2 * sizeof(void*));
static_assert(offsetof(QXGP_MemorySuite1, unlock_mem_handle) == 3 * sizeof(void*));
static_assert(sizeof(QXGP_MemorySuite1) == 4 * sizeof(void*));
static_assert(offsetof(QXGP_CameraSuite2, get_camera_type) == 1 * sizeof(void*));
static_assert(sizeof(QXGP_CameraSuite2) == 2 * sizeof(void*));
static_assert(offsetof(QXGP_LightSuite2, get_light_type) == 0 * sizeof(void*));
static_assert(offsetof(QXGP_LightSuite2, set_light_type) == 1 * sizeof(void*));
static_assert(sizeof(QXGP_LightSuite2) == 2 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, get_new_layer_stream) == 3 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, dispose_stream) == 7 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, get_new_stream_value) == 13 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, dispose_stream_value) == 14 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, set_stream_value) == 15 * sizeof(void*));
static_assert(offsetof(QXGP_StreamSuite9, get_layer_stream_value) == 16 * sizeof(void*));
static_assert(sizeof(QXGP_StreamSuite9) == 17 * sizeof(void*));
static_assert(offsetof(QXGP_CompSuite18, create_camera_in_comp) == 17 * sizeof(void*));
static_assert(sizeof(QXGP_CompSuite18) == 18 * sizeof(void*));
static_assert(offsetof(QXGP_CompSuite19, create_solid_in_comp) == 16 * sizeof(void*));
static_assert(offsetof(QXGP_CompSuite19, create_light_in_comp) == 18 * sizeof(void*));
static_assert(offsetof(QXGP_CompSuite19, create_text_layer_in_comp) == 27 * sizeof(void*));
static_assert(sizeof(QXGP_CompSuite19) == 28 * sizeof(void*));
static_assert(offsetof(QXGP_UtilitySuite11, start_undo_group) == 6 * sizeof(void*));
static_assert(offsetof(QXGP_UtilitySuite11, end_undo_group) == 7 * sizeof(void*));
static_assert(sizeof(QXGP_UtilitySuite11) == 8 * sizeof(void*));
static_assert(offsetof(QXGP_KeyframeSuite4, start_add_keyframes) == 16 * sizeof(void*));
static_assert(offsetof(QXGP_KeyframeSuite4, add_keyframe) == 17 * sizeof(void*));
static_assert(offsetof(QXGP_KeyframeSuite4, set_add_keyframe) == 18 * sizeof(void*));
static_assert(offsetof(QXGP_KeyframeSuite4, end_add_keyframes) == 19 * sizeof(void*));
static_assert(sizeof(QXGP_KeyframeSuite4) == 20 * sizeof(void*));
static_assert(offsetof(QXGP_TextDocumentSuite1, set_text) == 1 * sizeof(void*));
static_assert(sizeof(QXGP_TextDocumentSuite1) == 2 * sizeof(void*));
#endif
