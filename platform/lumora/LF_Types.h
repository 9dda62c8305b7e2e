// Basic C types of the Lumora effect interface: handles, times, rectangles,
// pixels and worlds. Every record here has C layout, because a plug-in built
// on its own sees exactly these bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t LF_Err;

// Opaque host handles. A memory handle is read and written only between the
// host's lock and unlock.
typedef struct LF_OpaqueHandle* LF_Handle;
typedef struct LF_OpaqueEffectRef* LF_EffectRef;  // the effect instance of a call
// A panel context: the host's record, with a word the plug-in keeps its
// own context in.
typedef struct LF_ContextRecord {
  int32_t panel_type;  // 0 composition panel, 1 layer panel
  int32_t reserved;
  void* plugin_data;
} LF_ContextRecord;
typedef LF_ContextRecord* LF_ContextH;
typedef struct LF_OpaqueStringTable* LF_StringTableH;
typedef LF_Handle LF_ArbitraryH;

// Composition handles of the QXGP suites.
typedef struct QXGP_OpaqueLayer* QXGP_LayerH;
typedef struct QXGP_OpaqueItem* QXGP_ItemH;
typedef struct QXGP_OpaqueComp* QXGP_CompH;
typedef struct QXGP_OpaqueStream* QXGP_StreamRefH;
typedef struct QXGP_OpaqueKeyBatch* QXGP_AddKeyframesInfoH;
typedef struct QXGP_OpaqueTextDocument* QXGP_TextDocumentH;
typedef LF_Handle QXGP_MemHandle;

typedef int32_t LF_Fixed;  // 16.16 fixed point

// A host time: value / scale seconds.
typedef struct {
  int32_t value;
  uint32_t scale;
} LF_Time;

typedef struct {
  int32_t num;
  uint32_t den;
} LF_RationalScale;

typedef struct {
  int32_t left, top, right, bottom;
} LF_Rect;

typedef struct {
  int32_t h, v;
} LF_Point;

typedef struct {
  LF_Fixed x, y;
} LF_FixedPoint;

typedef struct {
  double x, y;
} LF_FloatPoint;

typedef double LF_Matrix3[3][3];  // row vectors: [x y 1] · M
typedef double LF_Matrix4[4][4];

// Pixels hold alpha first; 16-bit channels run 0..32768.
typedef struct {
  uint8_t alpha, red, green, blue;
} LF_Pixel8;

typedef struct {
  uint16_t alpha, red, green, blue;
} LF_Pixel16;

typedef struct {
  float alpha, red, green, blue;
} LF_PixelFloat;

typedef struct {
  int32_t hue;         // 16.16 degrees
  int32_t lightness;   // 16.16, 0..1
  int32_t saturation;  // 16.16, 0..1
} LF_PixelHLS;

enum {
  LF_PixelFormat_ARGB32 = 0x62677261,   // 8 bits per channel
  LF_PixelFormat_ARGB64 = 0x36316561,   // 16 bits per channel
  LF_PixelFormat_ARGB128 = 0x32336561,  // float channels
};

enum {
  LF_WorldFlag_DEEP = 0x1,       // 16 bits per channel
  LF_WorldFlag_WRITEABLE = 0x2,
};

typedef struct {
  uint32_t world_flags;
  void* data;         // first row
  int32_t rowbytes;
  int32_t width;
  int32_t height;
  int32_t origin_x;
  int32_t origin_y;
  int32_t pixel_format;
} LF_World;

typedef LF_World LF_LayerWorld;

#ifdef __cplusplus
}
#endif
