// The host's utility callback table (in-data field utils). Image operations
// sit at their fixed entries; handles, print, string copy, premultiply and
// HLS-to-RGB take free entries. Unserved entries log and return
// PF_Err_NOT_IMPLEMENTED.
#pragma once

#include "lumora/PF_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef PF_Err (*PF_UnusedFn)(void);

enum PF_TransferMode {
  PF_Xfer_COPY = 1,
  PF_Xfer_IN_FRONT = 2,  // straight-alpha over
};

typedef struct {
  PF_Handle (*new_handle)(uint64_t size);                            // 0
  void* (*lock_handle)(PF_Handle h);                                 // 1
  void (*unlock_handle)(PF_Handle h);                                // 2
  void (*dispose_handle)(PF_Handle h);                               // 3
  uint64_t (*get_handle_size)(PF_Handle h);                          // 4
  // At most 255 bytes plus the NUL reach the buffer.
  int32_t (*ansi_sprintf)(char* buffer, const char* format, ...);   // 5
  // (destination, source); callers cut the source to fit first.
  char* (*ansi_strcpy)(char* destination, const char* source);      // 6
  PF_Err (*premultiply)(PF_ProgPtr effect_ref, int32_t forward, PF_EffectWorld* world);  // 7
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                 const PF_LRect* src_rect, const PF_LRect* dst_rect);  // 8
  // A null colour clears to transparent; a null rectangle means the whole world.
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel8* color, const PF_LRect* rect,
                 PF_EffectWorld* world);                             // 9
  PF_Err (*hls_to_rgb)(PF_ProgPtr effect_ref, const PF_HLSPixel* hls, PF_Pixel8* rgb);  // 10
  PF_UnusedFn reserved11;
  PF_UnusedFn reserved12;
  PF_UnusedFn reserved13;
  PF_UnusedFn reserved14;
  PF_Err (*dispose_world)(PF_ProgPtr effect_ref, PF_EffectWorld* world);  // 15
  PF_UnusedFn reserved16;
  PF_UnusedFn reserved17;
  PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, int32_t quality, int32_t m_flags, int32_t field,
                          const PF_LRect* src_rect, const PF_EffectWorld* src_world,
                          int32_t transfer_mode, const void* mask_world, int32_t dest_x,
                          int32_t dest_y, PF_EffectWorld* dst_world);  // 18
  PF_UnusedFn reserved19;
} PF_UtilCallbacks;

#ifdef __cplusplus
}
#define PF_UTIL_SLOT(field, index) \
  static_assert(offsetof(PF_UtilCallbacks, field) == (index) * sizeof(void*), #field " sits at entry " #index)
PF_UTIL_SLOT(new_handle, 0);
PF_UTIL_SLOT(ansi_sprintf, 5);
PF_UTIL_SLOT(ansi_strcpy, 6);
PF_UTIL_SLOT(premultiply, 7);
PF_UTIL_SLOT(copy, 8);
PF_UTIL_SLOT(fill, 9);
PF_UTIL_SLOT(hls_to_rgb, 10);
PF_UTIL_SLOT(dispose_world, 15);
PF_UTIL_SLOT(transfer_rect, 18);
static_assert(sizeof(PF_UtilCallbacks) == 20 * sizeof(void*));
#undef PF_UTIL_SLOT
#endif
