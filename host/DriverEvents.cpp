// Panel events (command 15): contexts, continuation words and the 16.16
// mapping callbacks behind the panel's zoom and offset.
#include <cmath>
#include <type_traits>

#include "host/Driver.h"
#include "lumora/LF_Constants.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::driver {
namespace {

// Standard layout lets a pointer to the first member stand for a pointer to the whole object,
// which ContextOf depends on. The order of the members is a separate rule: record has to stay
// first.
static_assert(std::is_standard_layout_v<PanelContext>, "the record the plug-in sees comes first");
// Valid only for handles that are the address of a PanelContext's record, as MakePanelEvent sets
// them.
PanelContext* ContextOf(LF_ContextH h) { return reinterpret_cast<PanelContext*>(h); }

// Rounds to the nearest step, where a plain cast would pull values toward zero. 1.5 becomes 98304,
// and FromFixed turns 98304 back into 1.5.
LF_Fixed ToFixed(double v) { return static_cast<LF_Fixed>(std::lround(v * 65536.0)); }
double FromFixed(LF_Fixed v) { return v / 65536.0; }

// Frame (panel) to source (layer): (p - offset) / zoom.
LF_Err FrameToSource(void*, LF_ContextH context, LF_FixedPoint* point) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  // Enter comes before the argument checks, and an error from it ends the callback with the point
  // unchanged. The other mapping callbacks keep this order too.
  if (const LF_Err e = host::Host::Current().Enter("callback frame_to_source")) return e;
  if (context == nullptr || point == nullptr) return LF_Err_BAD_PARAMETER;
  const PanelContext& c = *ContextOf(context);
  // With zoom 2 and offset_x 10, a panel x of 110 becomes (110 - 10) / 2 = 50. The zoom is a
  // divisor here, so it must not be zero.
  point->x = ToFixed((FromFixed(point->x) - c.offset_x) / c.zoom);
  point->y = ToFixed((FromFixed(point->y) - c.offset_y) / c.zoom);
  return LF_Err_NONE;
}

// Undoes FrameToSource by scaling first and adding the offset last: with zoom 2 and offset 10, 50
// goes back to 110.
LF_Err SourceToFrame(void*, LF_ContextH context, LF_FixedPoint* point) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = host::Host::Current().Enter("callback source_to_frame")) return e;
  if (context == nullptr || point == nullptr) return LF_Err_BAD_PARAMETER;
  const PanelContext& c = *ContextOf(context);
  point->x = ToFixed(FromFixed(point->x) * c.zoom + c.offset_x);
  point->y = ToFixed(FromFixed(point->y) * c.zoom + c.offset_y);
  return LF_Err_NONE;
}

// [x y 1] · M, divided by the third component.
LF_Err LayerToComp(void*, LF_ContextH context, int32_t, uint32_t, LF_FixedPoint* point) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = host::Host::Current().Enter("callback layer_to_comp")) return e;
  if (context == nullptr || point == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Matrix3& m = ContextOf(context)->layer_to_comp;
  // Both coordinates are read before either is written, because each output depends on both.
  const double x = FromFixed(point->x), y = FromFixed(point->y);
  const double w = x * m[0][2] + y * m[1][2] + m[2][2];
  // A point whose third component is zero has no finite image, so it is refused and left as it
  // was.
  if (w == 0) return LF_Err_BAD_PARAMETER;
  // The translation sits in row 2, as points are row vectors. With an identity 2x2 part, a last
  // column of 0, 0, 1 and m[2][0] = 30, an x of 5 gives (5 + 30) / 1 = 35.
  point->x = ToFixed((x * m[0][0] + y * m[1][0] + m[2][0]) / w);
  point->y = ToFixed((x * m[0][1] + y * m[1][1] + m[2][1]) / w);
  return LF_Err_NONE;
}

// The affine inverse: the upper 2x2 and the translation row.
LF_Err CompToLayer(void*, LF_ContextH context, int32_t, uint32_t, LF_FixedPoint* point) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = host::Host::Current().Enter("callback comp_to_layer")) return e;
  if (context == nullptr || point == nullptr) return LF_Err_BAD_PARAMETER;
  const LF_Matrix3& m = ContextOf(context)->layer_to_comp;
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // A zero determinant means the 2x2 part squashes the plane onto a line or a point, which cannot
  // be undone.
  if (det == 0) return LF_Err_BAD_PARAMETER;
  // Takes the translation off before applying the inverse 2x2. With a diagonal of 2 and 4, zeros
  // beside it and a translation of (10, 0), the point (30, 8) becomes (20, 8), det is 8, and the
  // result is (20 * 4 / 8, 8 * 2 / 8) = (10, 2). The third column is not read, so this reverses
  // LayerToComp only when that column is 0, 0, 1.
  const double x = FromFixed(point->x) - m[2][0], y = FromFixed(point->y) - m[2][1];
  point->x = ToFixed((x * m[1][1] - y * m[1][0]) / det);
  point->y = ToFixed((-x * m[0][1] + y * m[0][0]) / det);
  return LF_Err_NONE;
}

LF_Err LayerToCompXform(void*, LF_ContextH context, int32_t, uint32_t, LF_Matrix3* matrix) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (const LF_Err e = host::Host::Current().Enter("callback layer_to_comp_xform")) return e;
  if (context == nullptr || matrix == nullptr) return LF_Err_BAD_PARAMETER;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) (*matrix)[r][c] = ContextOf(context)->layer_to_comp[r][c];
  return LF_Err_NONE;
}

}  // namespace

// The event points into panel and holds no copy of it, so panel must outlive the event.
LF_EventExtra MakePanelEvent(PanelContext& panel, int32_t type) {
  LF_EventExtra e{};
  e.context = &panel.record;
  e.event_type = type;
  // Filled by position, with the first slot left null. LayerToComp and CompToLayer have the same
  // signature, as do SourceToFrame and FrameToSource, so swapping a pair would still compile.
  e.callbacks = {nullptr, &LayerToComp, &CompToLayer, &SourceToFrame, &FrameToSource, &LayerToCompXform};
  return e;
}

LF_EventExtra MakePanelEvent(Instance& instance, int32_t type) { return MakePanelEvent(instance.panel, type); }

CommandResult Driver::Event(Instance& instance, LF_EventExtra& event) {
  CommandResult r = Run(instance, LF_Command_EVENT, &event);
  // The effect answers inside the event record, so its flags are copied to the result once the
  // command has returned.
  r.event_out_flags = event.event_out_flags;
  return r;
}

CommandResult Driver::NewContext(Instance& instance) { return NewContext(instance, instance.panel); }

CommandResult Driver::CloseContext(Instance& instance) { return CloseContext(instance, instance.panel); }

CommandResult Driver::Draw(Instance& instance, const LF_Rect& update) { return Draw(instance, instance.panel, update); }

CommandResult Driver::NewContext(Instance& instance, PanelContext& panel) {
  // Set before the event goes out, so the panel already counts as open while the effect handles
  // it, and it stays open if the effect returns an error. CloseContext clears the flag in the same
  // order.
  panel.open = true;
  return PanelEvent(instance, panel, LF_Event_NEW_CONTEXT);
}

CommandResult Driver::CloseContext(Instance& instance, PanelContext& panel) {
  panel.open = false;
  return PanelEvent(instance, panel, LF_Event_CLOSE_CONTEXT);
}

CommandResult Driver::Draw(Instance& instance, PanelContext& panel, const LF_Rect& update) {
  LF_EventExtra e = MakePanelEvent(panel, LF_Event_DRAW);
  e.u.draw.update_rect = update;
  return Event(instance, e);
}

CommandResult Driver::PanelEvent(Instance& instance, PanelContext& panel, int32_t type) {
  LF_EventExtra e = MakePanelEvent(panel, type);
  return Event(instance, e);
}

CommandResult Driver::Click(Instance& instance, int32_t x, int32_t y, int32_t modifiers, int button, int clicks) {
  // Kept for the drags that follow, since Drag is not told which button is down.
  pressed_button_ = button;
  if (mouse_observer) mouse_observer({float(x), float(y), 1, button, clicks, pointer_mod_keys});
  LF_EventExtra e = MakePanelEvent(instance, LF_Event_CLICK);
  e.u.click.screen_point = {x, y};
  e.u.click.modifiers = modifiers;
  CommandResult r = Event(instance, e);
  // A press hands its continuation words to the drags that follow it.
  for (int i = 0; i < 4; ++i) instance.continuation[i] = e.u.click.continue_refcon[i];
  // Only recorded here. Drag does not test it, so the caller decides whether drags follow.
  instance.send_drag = e.u.click.send_drag != 0;
  return r;
}

CommandResult Driver::Drag(Instance& instance, int32_t x, int32_t y, bool last, int32_t modifiers) {
  if (mouse_observer) mouse_observer({float(x), float(y), last ? 2 : 3, pressed_button_, 1, pointer_mod_keys});
  LF_EventExtra e = MakePanelEvent(instance, LF_Event_DRAG);
  e.u.click.screen_point = {x, y};
  e.u.click.modifiers = modifiers;
  e.u.click.last_time = last ? 1 : 0;
  // Preset to 1 on every drag but the last, so unless the effect changes it, instance.send_drag
  // stays true until the last drag turns it false.
  e.u.click.send_drag = last ? 0 : 1;
  // The continuation words go in from the instance and are stored back after the event, so each
  // drag sees what the press or the drag before it left.
  for (int i = 0; i < 4; ++i) e.u.click.continue_refcon[i] = instance.continuation[i];
  CommandResult r = Event(instance, e);
  for (int i = 0; i < 4; ++i) instance.continuation[i] = e.u.click.continue_refcon[i];
  instance.send_drag = e.u.click.send_drag != 0;
  return r;
}

CommandResult Driver::Key(Instance& instance, int32_t keycode) {
  LF_EventExtra e = MakePanelEvent(instance, LF_Event_KEYDOWN);
  e.u.key_down.keycode = keycode;
  return Event(instance, e);
}

CommandResult Driver::AdjustCursor(Instance& instance, int32_t x, int32_t y, int32_t modifiers) {
  LF_EventExtra e = MakePanelEvent(instance, LF_Event_ADJUST_CURSOR);
  e.u.adjust_cursor.screen_point = {x, y};
  e.u.adjust_cursor.modifiers = modifiers;
  CommandResult r = Event(instance, e);
  // The effect's choice of cursor lives in the local event record and would be lost on return
  // without this copy.
  r.cursor = e.u.adjust_cursor.set_cursor;
  return r;
}

CommandResult Driver::MouseExited(Instance& instance) {
  LF_EventExtra e = MakePanelEvent(instance, LF_Event_MOUSE_EXITED);
  return Event(instance, e);
}

}  // namespace lumora::driver
