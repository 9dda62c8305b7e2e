// The host's utility callback table (in-data field utils). Image operations
// sit at their fixed entries; handles, print, string copy, premultiply and
// HLS-to-RGB take free entries. Unserved entries log and return
// LF_Err_NOT_IMPLEMENTED.
#pragma once

#include "lumora/LF_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LF_Err (*LF_ReservedEntry)(void);

enum LF_TransferMode {
  LF_Transfer_COPY = 1,
  LF_Transfer_IN_FRONT = 2,  // straight-alpha over
};

typedef struct {
  LF_Handle (*new_handle)(uint64_t size);                            // 0
  void* (*lock_handle)(LF_Handle h);                                 // 1
  void (*unlock_handle)(LF_Handle h);                                // 2
  void (*dispose_handle)(LF_Handle h);                               // 3
  uint64_t (*get_handle_size)(LF_Handle h);                          // 4
  // At most 255 bytes plus the NUL reach the buffer.
  int32_t (*ansi_sprintf)(char* buffer, const char* format, ...);   // 5
  // (destination, source); callers cut the source to fit first.
  char* (*ansi_strcpy)(char* destination, const char* source);      // 6
  LF_Err (*premultiply)(LF_EffectRef effect_ref, int32_t forward, LF_World* world);  // 7
  LF_Err (*copy)(LF_EffectRef effect_ref, LF_World* src, LF_World* dst,
                 const LF_Rect* src_rect, const LF_Rect* dst_rect);  // 8
  // A null colour clears to transparent; a null rectangle means the whole world.
  LF_Err (*fill)(LF_EffectRef effect_ref, const LF_Pixel8* color, const LF_Rect* rect,
                 LF_World* world);                             // 9
  LF_Err (*hls_to_rgb)(LF_EffectRef effect_ref, const LF_PixelHLS* hls, LF_Pixel8* rgb);  // 10
  LF_ReservedEntry reserved11;
  LF_ReservedEntry reserved12;
  LF_ReservedEntry reserved13;
  LF_ReservedEntry reserved14;
  LF_Err (*dispose_world)(LF_EffectRef effect_ref, LF_World* world);  // 15
  LF_ReservedEntry reserved16;
  LF_ReservedEntry reserved17;
  LF_Err (*transfer_rect)(LF_EffectRef effect_ref, int32_t quality, int32_t m_flags, int32_t field,
                          const LF_Rect* src_rect, const LF_World* src_world,
                          int32_t transfer_mode, const void* mask_world, int32_t dest_x,
                          int32_t dest_y, LF_World* dst_world);  // 18
  LF_ReservedEntry reserved19;
} LF_UtilityCallbacks;

#ifdef __cplusplus
}
#define LF_UTILITY_ENTRY(field, index) \
  static_assert(offsetof(LF_UtilityCallbacks, field) == (index) * sizeof(void*), #field " sits at entry " #index)
LF_UTILITY_ENTRY(new_handle, 0);
LF_UTILITY_ENTRY(ansi_sprintf, 5);
LF_UTILITY_ENTRY(ansi_strcpy, 6);
LF_UTILITY_ENTRY(premultiply, 7);
LF_UTILITY_ENTRY(copy, 8);
LF_UTILITY_ENTRY(fill, 9);
LF_UTILITY_ENTRY(hls_to_rgb, 10);
LF_UTILITY_ENTRY(dispose_world, 15);
LF_UTILITY_ENTRY(transfer_rect, 18);
static_assert(sizeof(LF_UtilityCallbacks) == 20 * sizeof(void*));
#undef LF_UTILITY_ENTRY
#endif
