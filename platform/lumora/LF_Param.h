// The 176-byte parameter record, used both to define a parameter (add-param)
// and to hand one out (check-out and the parameter array).
#pragma once

#include "lumora/LF_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parameter kinds. Layer and arbitrary data are this host's own numbers.
enum LF_ParamType {
  LF_Param_LAYER = 0,
  LF_Param_CHECKBOX = 4,
  LF_Param_POPUP = 7,
  LF_Param_FLOAT_SLIDER = 10,
  LF_Param_GROUP_START = 13,
  LF_Param_GROUP_END = 14,
  LF_Param_BUTTON = 15,
  LF_Param_ARBITRARY_DATA = 16,
};

enum {
  LF_ParamUI_DISABLED = 0x20,
  LF_ChangeFlag_CHANGED_VALUE = 1,
};

typedef struct {
  double value;
  double phase;
  char value_desc[32];
  float valid_min, valid_max;
  float slider_min, slider_max;
  float default_value;
  int16_t precision;
  int16_t display_flags;  // 1: shown as a percentage
  int32_t slider_flags;
  float curve_tolerance;
  float exponent;
} LF_FloatSliderDef;

typedef struct {
  int32_t value;
  int16_t num_choices;
  int16_t default_value;  // choices count from 1
  const char* names;  // "a|b|(-|c"
} LF_PopupDef;

typedef struct {
  int32_t value;
  uint8_t default_value;
  const char* label;
} LF_CheckBoxDef;

typedef struct {
  int32_t value;
  const char* label;
} LF_ButtonDef;

typedef struct {
  int16_t id;
  int16_t pad;
  LF_ArbitraryH default_value;
  LF_ArbitraryH value;
  void* refcon;
} LF_ArbitraryDef;

typedef union {
  LF_LayerWorld* layer;  // layer parameter 0: the input world
  LF_FloatSliderDef slider;
  LF_PopupDef popup;
  LF_CheckBoxDef checkbox;
  LF_ButtonDef button;
  LF_ArbitraryDef arbitrary;
  uint8_t reserved[120];
} LF_ParamDefUnion;

typedef struct {
  // The parameter id in a definition; the change flags in a parameter-array
  // record.
  union {
    int32_t id;
    int32_t change_flags;
  } head;
  int32_t ui_flags;
  int16_t ui_width;
  int16_t ui_height;
  int32_t param_type;
  char name[32];
  int32_t flags;
  int32_t unused;
  LF_ParamDefUnion u;
} LF_ParamDef;

typedef LF_ParamDef* LF_ParamList;  // the parameter array: an array of pointers

#ifdef __cplusplus
}
static_assert(sizeof(LF_ParamDef) == 176, "parameter records are allocated at 176 bytes");
static_assert(offsetof(LF_ParamDef, name) == 16);
static_assert(offsetof(LF_ParamDef, u) == 56);
#endif
