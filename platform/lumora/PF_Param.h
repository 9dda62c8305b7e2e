// The 176-byte parameter record, used both to define a parameter (add-param)
// and to hand one out (check-out and the parameter array).
#pragma once

#include "lumora/PF_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parameter kinds. Layer and arbitrary data are this host's own numbers.
enum PF_ParamType {
  PF_Param_LAYER = 0,
  PF_Param_CHECKBOX = 4,
  PF_Param_POPUP = 7,
  PF_Param_FLOAT_SLIDER = 10,
  PF_Param_GROUP_START = 13,
  PF_Param_GROUP_END = 14,
  PF_Param_BUTTON = 15,
  PF_Param_ARBITRARY_DATA = 16,
};

enum {
  PF_PUI_DISABLED = 0x20,
  PF_ChangeFlag_CHANGED_VALUE = 1,
};

typedef struct {
  double value;
  double phase;
  char value_desc[32];
  float valid_min, valid_max;
  float slider_min, slider_max;
  float dephault;
  int16_t precision;
  int16_t display_flags;  // 1: shown as a percentage
  int32_t fs_flags;
  float curve_tolerance;
  float exponent;
} PF_FloatSliderDef;

typedef struct {
  int32_t value;
  int16_t num_choices;
  int16_t dephault;  // choices count from 1
  const char* names;  // "a|b|(-|c"
} PF_PopupDef;

typedef struct {
  int32_t value;
  uint8_t dephault;
  const char* label;
} PF_CheckBoxDef;

typedef struct {
  int32_t value;
  const char* label;
} PF_ButtonDef;

typedef struct {
  int16_t id;
  int16_t pad;
  PF_ArbitraryH dephault;
  PF_ArbitraryH value;
  void* refconPV;
} PF_ArbitraryDef;

typedef union {
  PF_LayerDef* ld;  // layer parameter 0: the input world
  PF_FloatSliderDef fs_d;
  PF_PopupDef pd;
  PF_CheckBoxDef bd;
  PF_ButtonDef button_d;
  PF_ArbitraryDef arb_d;
  uint8_t reserved[120];
} PF_ParamDefUnion;

typedef struct {
  // The parameter id in a definition; the change flags in a parameter-array
  // record.
  union {
    int32_t id;
    int32_t change_flags;
  } uu;
  int32_t ui_flags;
  int16_t ui_width;
  int16_t ui_height;
  int32_t param_type;
  char name[32];
  int32_t flags;
  int32_t unused;
  PF_ParamDefUnion u;
} PF_ParamDef;

typedef PF_ParamDef* PF_ParamList;  // the parameter array: an array of pointers

#ifdef __cplusplus
}
static_assert(sizeof(PF_ParamDef) == 176, "parameter records are allocated at 176 bytes");
static_assert(offsetof(PF_ParamDef, name) == 16);
static_assert(offsetof(PF_ParamDef, u) == 56);
#endif
