// Basic C types of the Lumora effect interface: handles, times, rectangles,
// pixels and worlds. Every record here has C layout, because a plug-in built
// on its own sees exactly these bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PF_Err;

// Opaque host handles. A memory handle is read and written only between the
// host's lock and unlock.
typedef struct PF_OpaqueHandle* PF_Handle;
typedef struct PF_OpaqueEffectRef* PF_ProgPtr;  // the effect instance of a call
// A panel context: the host's record, with a word the plug-in keeps its
// own context in.
typedef struct PF_ContextRecord {
  int32_t w_type;  // 0 composition panel, 1 layer panel
  int32_t reserved;
  void* plugin_data;
} PF_ContextRecord;
typedef PF_ContextRecord* PF_ContextH;
typedef struct PF_OpaqueStringTable* PF_StringTableH;
typedef PF_Handle PF_ArbitraryH;

// Composition handles of the QXGP suites.
typedef struct QXGP_OpaqueLayer* QXGP_LayerH;
typedef struct QXGP_OpaqueItem* QXGP_ItemH;
typedef struct QXGP_OpaqueComp* QXGP_CompH;
typedef struct QXGP_OpaqueStream* QXGP_StreamRefH;
typedef struct QXGP_OpaqueKeyBatch* QXGP_AddKeyframesInfoH;
typedef struct QXGP_OpaqueTextDocument* QXGP_TextDocumentH;
typedef PF_Handle QXGP_MemHandle;

typedef int32_t PF_Fixed;  // 16.16 fixed point

// A host time: value / scale seconds.
typedef struct {
  int32_t value;
  uint32_t scale;
} A_Time;

typedef struct {
  int32_t num;
  uint32_t den;
} PF_RationalScale;

typedef struct {
  int32_t left, top, right, bottom;
} PF_LRect;

typedef struct {
  int32_t h, v;
} PF_Point;

typedef struct {
  PF_Fixed x, y;
} PF_FixedPoint;

typedef struct {
  double x, y;
} A_FloatPoint;

typedef double A_Matrix3[3][3];  // row vectors: [x y 1] · M
typedef double A_Matrix4[4][4];

// Pixels hold alpha first; 16-bit channels run 0..32768.
typedef struct {
  uint8_t alpha, red, green, blue;
} PF_Pixel8;

typedef struct {
  uint16_t alpha, red, green, blue;
} PF_Pixel16;

typedef struct {
  float alpha, red, green, blue;
} PF_PixelFloat;

typedef struct {
  int32_t hue;         // 16.16 degrees
  int32_t lightness;   // 16.16, 0..1
  int32_t saturation;  // 16.16, 0..1
} PF_HLSPixel;

enum {
  PF_PixelFormat_ARGB32 = 0x62677261,   // 8 bits per channel
  PF_PixelFormat_ARGB64 = 0x36316561,   // 16 bits per channel
  PF_PixelFormat_ARGB128 = 0x32336561,  // float channels
};

enum {
  PF_WorldFlag_DEEP = 0x1,       // 16 bits per channel
  PF_WorldFlag_WRITEABLE = 0x2,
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
} PF_EffectWorld;

typedef PF_EffectWorld PF_LayerDef;

#ifdef __cplusplus
}
#endif
