// Drives an effect module the way the host application does: commands with
// their records, sequence and global data carried from call to call, the
// parameter array, panel events, render and smart render, arbitrary data.
// The thread that constructs the driver is the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/CommandResult.h"
#include "host/Module.h"
#include "host/SavedEffect.h"
#include "lumora/host/Host.h"

namespace lumora::driver {

// A panel context as the host keeps it: the record the plug-in sees first
// (window type, the plug-in's word), then the view's zoom and offset
// (panel = layer · zoom + offset), the layer-to-composition transform and
// whether the context is open (from its new-context to its close-context
// event).
struct PanelContext {
  LF_ContextRecord record{0, 0, nullptr};
  double zoom = 1.0;
  double offset_x = 0.0, offset_y = 0.0;
  LF_Matrix3 layer_to_comp = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool open = false;
};

// One applied effect.
struct Instance {
  host::EffectInstance* effect = nullptr;
  LF_Handle sequence_data = nullptr;
  int32_t current_time = 0;
  int32_t time_step = 1;
  uint32_t time_scale = 25;
  int32_t downsample = 1;
  // The layer's pixel aspect as the commands' in-data carries it.
  LF_RationalScale pixel_aspect{1, 1};
  PanelContext panel;  // the composition panel
  PanelContext layer_panel{{1, 0, nullptr}};
  int64_t continuation[4] = {};
  // Whether the effect asked for drag events at the last press or drag.
  bool send_drag = false;
  // Smart pre-render requests: checkout id → layer time.
  std::map<int32_t, int32_t> requested_times;
  // Arbitrary-data values while flattened: parameter index → bytes.
  std::map<int32_t, std::vector<uint8_t>> flat_arbitrary;
};

// The pointer as the interface library sees it during a panel event.
struct MouseState {
  float x = 0, y = 0;  // panel pixels
  int action = 1;      // 1 down, 2 up, 3 move
  int button = 1;      // 1 left, 2 right, 4 middle
  int clicks = 1;
  unsigned char mod_keys = 0;  // the interface library's modifier-key bits
};

// The value of a float slider, popup or checkbox parameter as a double.
// Setting one keeps it within the parameter's range (host/ParamRange.h).
bool ParamHasValue(int32_t type);
double ParamValue(const LF_ParamDef& def);
// The parameter's name, read to its NUL or to the end of the field.
std::string ParamName(const LF_ParamDef& def);
void SetParamValue(LF_ParamDef& def, double value);

// A panel event of `type` on a panel context (by default the instance's
// composition panel), with the host's callbacks; the caller fills the
// event's own fields.
LF_EventExtra MakePanelEvent(PanelContext& panel, int32_t type);
LF_EventExtra MakePanelEvent(Instance& instance, int32_t type);

class Driver {
 public:
  Driver(host::Host& host, const Module& module);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  host::Host& GetHost() { return host_; }
  const Module& GetModule() const { return module_; }
  bool OnMainThread() const { return std::this_thread::get_id() == main_thread_; }

  CommandResult GlobalSetup();
  CommandResult GlobalSetdown();
  // About (0), for the module.
  CommandResult About();
  LF_Handle GlobalData() const { return global_data_; }

  // Parameter set-up (4), a value for every arbitrary-data parameter (copy of
  // its default, selector 2), then sequence set-up (5).
  Instance& Apply(int32_t layer_id, std::vector<CommandResult>* results = nullptr);
  // Sequence setdown (8), then the arbitrary-data values are disposed and
  // the effect leaves the layer.
  CommandResult Remove(Instance& instance);

  // One command with the instance's records. `extra`, `output` and the
  // input world of parameter 0 as the command needs them.
  CommandResult Run(Instance& instance, int32_t command, void* extra = nullptr, LF_LayerWorld* output = nullptr,
                    LF_LayerWorld* input = nullptr);

  void SetFrame(Instance& instance, int32_t frame);
  // Writes the value into the host's parameter, then command 13. A value
  // outside the parameter's range throws std::out_of_range naming the range.
  CommandResult SetParam(Instance& instance, int32_t index, double value);
  CommandResult PressButton(Instance& instance, int32_t index);
  CommandResult Idle(Instance& instance);
  // The options dialog (9).
  CommandResult DoDialog(Instance& instance);
  // Command 18, handed the flags global set-up reported; the result carries
  // them as the effect left them.
  CommandResult QueryDynamicFlags(Instance& instance);

  // Flatten (7) with every arbitrary-data value flattened (3, 4) and
  // disposed (1); Restore unflattens them (5) and runs resetup (6).
  CommandResult Flatten(Instance& instance);
  CommandResult Restore(Instance& instance);
  // Command 28; the flattened handle is the result's sequence data, which
  // the caller disposes.
  CommandResult FlatCopy(Instance& instance, LF_Handle* flat);

  // What a saved project keeps of the effect: its parameter values, its
  // arbitrary-data values flattened (3, 4) and the flattened copy of its
  // sequence data (28); the effect goes on as it was.
  CommandResult Save(Instance& instance, SavedEffect& saved);
  // Applies a saved effect to a layer as opening the project does: parameter
  // set-up (4), the saved values (kept within their ranges: a saved NaN
  // reads as the default), the arbitrary-data values unflattened (5)
  // (copies of the defaults for those not saved), the sequence data handed
  // over and resetup (6), then the parameter interface's update (14).
  Instance& Open(int32_t layer_id, const SavedEffect& saved, std::vector<CommandResult>* results = nullptr);

  // Frame set-up (10) then render (11) at depth 8 or 16, into an output of
  // the size and origin frame set-up gave. The first command's result goes
  // to `first` when given; the render's result carries its output size and
  // origin.
  CommandResult Render(Instance& instance, int32_t depth, CommandResult* first = nullptr);
  // Smart pre-render (23) then smart render (24) at depth 8, 16 or 32 (any
  // other depth is handed on as asked, with 8-bit worlds), for `request` (by
  // default the whole downsampled layer). The output covers the pre-render's
  // result rectangle, its origin that rectangle's left and top. The smart
  // render's result carries the pre-render's rectangles, solid flag and
  // requests.
  CommandResult SmartRender(Instance& instance, int32_t depth, CommandResult* first = nullptr,
                            const LF_Rect* request = nullptr);
  // The layer's source frame at the instance's time and downsample, 8 bits,
  // as the layer panel shows it; empty without footage.
  Image SourceFrame(Instance& instance);

  // Panel events (command 15).
  CommandResult Event(Instance& instance, LF_EventExtra& event);
  CommandResult NewContext(Instance& instance);
  CommandResult CloseContext(Instance& instance);
  CommandResult Draw(Instance& instance, const LF_Rect& update);
  CommandResult NewContext(Instance& instance, PanelContext& panel);
  CommandResult CloseContext(Instance& instance, PanelContext& panel);
  CommandResult Draw(Instance& instance, PanelContext& panel, const LF_Rect& update);
  // An event with no fields of its own: activate (1), deactivate (5), idle (7).
  CommandResult PanelEvent(Instance& instance, PanelContext& panel, int32_t type);
  // A press of `button` (1 left, 2 right); drags move the same button.
  CommandResult Click(Instance& instance, int32_t x, int32_t y, int32_t modifiers, int button = 1, int clicks = 1);
  CommandResult Drag(Instance& instance, int32_t x, int32_t y, bool last, int32_t modifiers = 0);
  CommandResult Key(Instance& instance, int32_t keycode);
  CommandResult AdjustCursor(Instance& instance, int32_t x, int32_t y, int32_t modifiers = 0);
  CommandResult MouseExited(Instance& instance);

  // Arbitrary data (command 22).
  CommandResult Arbitrary(Instance& instance, LF_ArbitraryDataExtra& extra);
  LF_ArbitraryH ArbitraryCopy(Instance& instance, int16_t id, LF_ArbitraryH source, CommandResult* result = nullptr);
  std::vector<uint8_t> ArbitraryFlatten(Instance& instance, int16_t id, LF_ArbitraryH value, CommandResult* result = nullptr);
  LF_ArbitraryH ArbitraryUnflatten(Instance& instance, int16_t id, const std::vector<uint8_t>& bytes,
                                   CommandResult* result = nullptr);
  int32_t ArbitraryCompare(Instance& instance, int16_t id, LF_ArbitraryH a, LF_ArbitraryH b, CommandResult* result = nullptr);
  CommandResult ArbitraryDispose(Instance& instance, int16_t id, LF_ArbitraryH value);

  const std::list<Instance>& Instances() const { return instances_; }

  // The input record a command for the instance gets.
  LF_InData MakeInData(const Instance& instance) const;

  // Told the pointer's state before each click and drag event.
  std::function<void(const MouseState&)> mouse_observer;
  // The modifier keys the interface library reports with the pointer, apart
  // from the host's own modifier bits of a click.
  unsigned char pointer_mod_keys = 0;

 private:
  Instance& AddInstance(int32_t layer_id);
  // A value for every arbitrary-data parameter without one: unflattened from
  // `flat` (by parameter index) when it holds one, else a copy of the default.
  void FillArbitraryValues(Instance& instance, const std::map<int32_t, std::vector<uint8_t>>& flat,
                           std::vector<CommandResult>* results);
  CommandResult Finish(int32_t command, LF_Err error, const LF_OutData& out);

  host::Host& host_;
  // The texts of the user-facing errors the core library was told of since
  // the last command ended, from any thread.
  std::mutex reports_mutex_;
  std::vector<std::string> pending_reports_;
  std::uint64_t report_listener_ = 0;
  const Module& module_;
  std::thread::id main_thread_;
  LF_Handle global_data_ = nullptr;
  Instance global_;  // records of the module-wide commands
  int32_t reported_flags_ = 0, reported_flags2_ = 0;  // by global set-up
  std::list<Instance> instances_;
  int pressed_button_ = 1;
};

}  // namespace lumora::driver
