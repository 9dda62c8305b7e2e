// Command numbers, event types, flag words and error codes of the Lumora
// effect interface, and the host's own codes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum LF_Command {
  LF_Command_ABOUT = 0,
  LF_Command_GLOBAL_SETUP = 1,
  LF_Command_GLOBAL_SETDOWN = 3,
  LF_Command_PARAMS_SETUP = 4,
  LF_Command_SEQUENCE_SETUP = 5,
  LF_Command_SEQUENCE_RESETUP = 6,
  LF_Command_SEQUENCE_FLATTEN = 7,
  LF_Command_SEQUENCE_SETDOWN = 8,
  LF_Command_DO_DIALOG = 9,
  LF_Command_FRAME_SETUP = 10,
  LF_Command_RENDER = 11,
  LF_Command_USER_CHANGED_PARAM = 13,
  LF_Command_UPDATE_PARAMS_UI = 14,
  LF_Command_EVENT = 15,
  LF_Command_QUERY_DYNAMIC_FLAGS = 18,
  LF_Command_ARBITRARY_CALLBACK = 22,
  LF_Command_SMART_PRE_RENDER = 23,
  LF_Command_SMART_RENDER = 24,
  LF_Command_IDLE_POLL = 27,
  LF_Command_GET_FLATTENED_SEQUENCE_DATA = 28,
};

enum LF_EventType {
  LF_Event_NEW_CONTEXT = 0,
  LF_Event_ACTIVATE = 1,
  LF_Event_CLICK = 2,
  LF_Event_DRAG = 3,
  LF_Event_DRAW = 4,
  LF_Event_DEACTIVATE = 5,
  LF_Event_CLOSE_CONTEXT = 6,
  LF_Event_IDLE = 7,
  LF_Event_ADJUST_CURSOR = 9,
  LF_Event_KEYDOWN = 10,
  LF_Event_MOUSE_EXITED = 11,
};

enum {
  LF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
  LF_OutFlag_REFRESH_UI = 0x20000,  // a panel event changed what the overlay shows
  LF_OutFlag_FORCE_RERENDER = 0x400000,
};

// The capability bits an effect declares at global set-up, in groups, for the
// output flags and the second output flags: the host keeps both words as
// reported and hands them to the dynamic-flags command to change. What each
// bit allows is the host's, so only the bit an effect changes later has a
// name of its own.
enum {
  LF_OutFlag_CAPABILITIES = 0x9216,
  LF_OutFlag_CAPABILITIES_EXTENDED = 0x2000000,
  LF_OutFlag2_CAPABILITIES = 0x82804B,
  LF_OutFlag2_CAPABILITIES_EXTENDED = 0x1400,
  // Within LF_OutFlag2_CAPABILITIES: the render depends on the
  // composition's camera.
  LF_OutFlag2_USES_COMP_CAMERA = 0x2,
};

enum {
  LF_EventOut_HANDLED = 0x1,
  LF_EventOut_UPDATE_NOW = 0x8,
};

// Modifier bits of a click, drag or cursor event: shift adds to a lasso's
// selection, command takes from it and resizes the target.
enum {
  LF_Modifier_SHIFT = 0x200,
  LF_Modifier_COMMAND = 0x800,
  LF_Modifier_OPTION = 0x1000,
  LF_Modifier_CONTROL = 0x2000,
};

// Key codes of a key-down event, for the keys that have no character.
enum {
  LF_Key_BACKSPACE = 2,
  LF_Key_DELETE = 35,
};

// Cursors an effect may set in a cursor event or while it drags; the host
// shows its own cursor otherwise.
enum {
  LF_Cursor_HOST = 0,
  LF_Cursor_RESIZE = 22,
  LF_Cursor_MOVE = 75,
  LF_Cursor_LASSO = 112,
};

// Arbitrary-data selectors (command 22).
enum LF_ArbitrarySelector {
  LF_Arbitrary_NEW_FUNC = 0,
  LF_Arbitrary_DISPOSE_FUNC = 1,
  LF_Arbitrary_COPY_FUNC = 2,
  LF_Arbitrary_FLAT_SIZE_FUNC = 3,
  LF_Arbitrary_FLATTEN_FUNC = 4,
  LF_Arbitrary_UNFLATTEN_FUNC = 5,
  LF_Arbitrary_INTERP_FUNC = 6,
  LF_Arbitrary_COMPARE_FUNC = 7,
  LF_Arbitrary_PRINT_SIZE_FUNC = 8,
  LF_Arbitrary_PRINT_FUNC = 9,
  LF_Arbitrary_SCAN_FUNC = 10,
};

enum LF_ErrCode {
  LF_Err_NONE = 0,
  LF_Err_OUT_OF_MEMORY = 4,
  LF_Err_CANNOT_ACQUIRE_SUITE = 13,  // a suite the host would not hand out
  LF_Err_LAYER_REJECTED = 514,       // thrown after a rejected layer
  LF_Err_SERVER_UNAVAILABLE = 515,   // analysis server missing, solve failed
  LF_Err_SUITE_HELPER = 516,         // return-code suite helpers
  // The host's own codes.
  LF_Err_NOT_IMPLEMENTED = 0x4C00,   // a suite slot the host does not serve
  LF_Err_BAD_PARAMETER = 0x4C01,     // null record, world or out pointer
  LF_Err_NOT_FOUND = 0x4C02,         // unknown handle, index, layer or id
  LF_Err_UNBALANCED = 0x4C03,        // an end without a begin, ledger failure
  LF_Err_BAD_MODE = 0x4C04,          // a transfer or time mode the host lacks
  LF_Err_CANNOT_WRITE = 0x4C05,      // a file the host could not write
};

#ifdef __cplusplus
}
#endif
