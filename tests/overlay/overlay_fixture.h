// The overlay test effect called directly, with the records of one panel
// event on a panel context at a chosen zoom, a track table in its state and
// a recording drawer.
#pragma once

#include <memory>
#include <vector>

#include "lumora/LF_Constants.h"
#include "pennix/RecordingSurface.h"
#include "pennix/Suppliers.h"
#include "tests/analysis_effect/analysis_fixture.h"
#include "tests/support/overlay_test_effect.h"
#include "tests/support/track_table_builder.h"

namespace vistrel::testing {

namespace fx = qel::analysis::effect;

class OverlayEffectTest : public AnalysisEffectTest {
 protected:
  OverlayEffectTest() {
    Overlay().Reset();
    event.context = &context_record;
    event.callbacks.refcon = &zoom;
    event.callbacks.frame_to_source = &FrameToSource;
    in.width = 1920;
    in.height = 1080;
  }
  ~OverlayEffectTest() override {
    delete static_cast<fx::AnalysisUIContext*>(context_record.plugin_data);
    if (effect->params.size() > 20 && Param(20).u.arbitrary.value != nullptr) {
      LF_ArbitraryDataExtra extra{};
      extra.which_function = 1;
      extra.id = 305;
      extra.u.dispose_func_params.arb = Param(20).u.arbitrary.value;
      fx::AnalysisEffect::HandleDeletedTrackPointsCallback(&in, &out, &extra);
    }
  }

  // The deleted-points parameter's value as the host keeps it, made on
  // first use.
  fx::DeletedTrackPoints& DeletedValue() {
    LF_ArbitraryH& handle = Param(20).u.arbitrary.value;
    if (handle == nullptr) fx::AnalysisEffect::NewDeletedTrackPointsHandle(&in, &out, nullptr, &handle);
    auto* value = *static_cast<fx::DeletedTrackPoints**>(host.Utils()->lock_handle(handle));
    host.Utils()->unlock_handle(handle);
    return *value;
  }

  // Panel = layer · zoom.
  static LF_Err FrameToSource(void* refcon, LF_ContextH, LF_FixedPoint* point) {
    const double z = *static_cast<double*>(refcon);
    point->x = static_cast<LF_Fixed>(std::lround(point->x / z));
    point->y = static_cast<LF_Fixed>(std::lround(point->y / z));
    return 0;
  }

  std::unique_ptr<OverlayTestEffect> Make(uint32_t command = 15, void* extra = nullptr) {
    params_.clear();
    for (auto& slot : effect->params) params_.push_back(&slot.def);
    return std::make_unique<OverlayTestEffect>(command, &in, &out, params_.data(), nullptr,
                                               extra != nullptr ? extra : &event);
  }

  // Parameters, sequence data, the table and the host at layer frame `frame`.
  qel::analysis::AnalysisState* Install(const TrackTableBuilder& table, int32_t frame) {
    qel::analysis::AnalysisState* state = State() != nullptr ? State() : SetUp();
    table.Install(*state);
    in.current_time = frame;  // one host unit a frame at 25 units a second
    return state;
  }

  // The context a new-context event stores.
  fx::AnalysisUIContext& Context() {
    if (context_record.plugin_data == nullptr) {
      event.event_type = LF_Event_NEW_CONTEXT;
      Make()->NewContext();
    }
    return *static_cast<fx::AnalysisUIContext*>(context_record.plugin_data);
  }

  teskui::pennix::Pennix Drawer() {
    if (!surface) surface = supplier->CreateScratchSurface(2000, 2000);
    return {supplier.get(), surface.get()};
  }
  std::vector<teskui::pennix::RecordedOp> Ops(teskui::pennix::RecordedKind kind) const {
    std::vector<teskui::pennix::RecordedOp> found;
    for (const auto& op : recording->Ops()) {
      if (op.kind == kind) found.push_back(op);
    }
    return found;
  }

  double zoom = 1.0;
  LF_ContextRecord context_record{0, 0, nullptr};
  LF_EventExtra event{};
  std::shared_ptr<teskui::pennix::RecordingLog> recording = std::make_shared<teskui::pennix::RecordingLog>();
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier = teskui::pennix::CreateRecordingSupplier(recording);
  boost::intrusive_ptr<teskui::pennix::SurfaceInterface> surface;
};

// A screen point at (x, y) of slot `id`.
inline fx::ScreenPoint Pt(float x, float y, std::uint64_t id, double size = 1.0) {
  return {x, y, size, id, id, false, false};
}

}  // namespace vistrel::testing
