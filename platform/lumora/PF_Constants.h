// Command numbers, event types, flag words and error codes of the Lumora
// effect interface, and the host's own codes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
  PF_Cmd_IDLE_POLL = 27,
  PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28,
};

enum PF_EventType {
  PF_Event_NEW_CONTEXT = 0,
  PF_Event_ACTIVATE = 1,
  PF_Event_DO_CLICK = 2,
  PF_Event_DRAG = 3,
  PF_Event_DRAW = 4,
  PF_Event_DEACTIVATE = 5,
  PF_Event_CLOSE_CONTEXT = 6,
  PF_Event_IDLE = 7,
  PF_Event_ADJUST_CURSOR = 9,
  PF_Event_KEYDOWN = 10,
  PF_Event_MOUSE_EXITED = 11,
};

enum {
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
  PF_OutFlag_REFRESH_UI = 0x20000,  // a panel event changed what the overlay shows
  PF_OutFlag_FORCE_RERENDER = 0x400000,
};

enum {
  PF_EO_HANDLED_EVENT = 0x1,
  PF_EO_UPDATE_NOW = 0x8,
};

// Arbitrary-data selectors (command 22).
enum PF_ArbSelector {
  PF_Arbitrary_NEW_FUNC = 0,
  PF_Arbitrary_DISPOSE_FUNC = 1,
  PF_Arbitrary_COPY_FUNC = 2,
  PF_Arbitrary_FLAT_SIZE_FUNC = 3,
  PF_Arbitrary_FLATTEN_FUNC = 4,
  PF_Arbitrary_UNFLATTEN_FUNC = 5,
  PF_Arbitrary_INTERP_FUNC = 6,
  PF_Arbitrary_COMPARE_FUNC = 7,
  PF_Arbitrary_PRINT_SIZE_FUNC = 8,
  PF_Arbitrary_PRINT_FUNC = 9,
  PF_Arbitrary_SCAN_FUNC = 10,
};

enum PF_ErrCode {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_CANNOT_ACQUIRE_SUITE = 13,  // a suite the host would not hand out
  PF_Err_LAYER_REJECTED = 514,       // thrown after a rejected layer
  PF_Err_SERVER_UNAVAILABLE = 515,   // analysis server missing, solve failed
  PF_Err_SUITE_HELPER = 516,         // return-code suite helpers
  // The host's own codes.
  PF_Err_NOT_IMPLEMENTED = 0x4C00,   // a suite slot the host does not serve
  PF_Err_BAD_PARAMETER = 0x4C01,     // null record, world or out pointer
  PF_Err_NOT_FOUND = 0x4C02,         // unknown handle, index, layer or id
  PF_Err_UNBALANCED = 0x4C03,        // an end without a begin, ledger failure
  PF_Err_BAD_MODE = 0x4C04,          // a transfer or time mode the host lacks
};

#ifdef __cplusplus
}
#endif
