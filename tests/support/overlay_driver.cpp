/*
 * Brings the overlay test effect up in the simulated host for one test and takes it down
 * afterwards. The constructor clears the process-wide script, wraps the two entry functions below
 * as a module, then builds the driver, layer, instance and panel context in that order, since each
 * step uses what came before. The helpers all work on that single instance, reading its state
 * through host handles or sending it events.
 */
#include "tests/support/overlay_driver.h"

#include "host/Footage.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/EffectEntry.h"

namespace vistrel::testing {
namespace {

LF_Err Registration(void* host, LF_RegisterCallback callback, void*, void*) {
  return qel::effect::RegisterEffect(host, callback);
}

// The template argument decides which effect class serves the commands, and so that the scripted
// hooks are reached.
LF_Err Entry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_LayerWorld* output, void* extra) {
  return qel::effect::DispatchCommand<OverlayTestEffect>(static_cast<uint32_t>(command), in, out, params, output,
                                                         extra);
}

}  // namespace

// The scoped parameters are created in the initialiser list, so they are in force before the body
// registers the effect.
OverlayDriverTest::OverlayDriverTest(bool experimental)
    : experimental_(experimental ? std::make_unique<ScopedExperimentalParameters>() : nullptr) {
  Overlay().Reset();
  TestAnalysisEffect::ResetBannerImageCache();
  libraries = std::make_unique<lumora::driver::InterfaceLibraries>(host);
  std::string error;
  module = lumora::driver::Module::FromPointers(&Registration, &Entry, &error);
  EXPECT_NE(module, nullptr) << error;
  driver = std::make_unique<lumora::driver::Driver>(host, *module);
  libraries->Attach(*driver);
  layer_id = lumora::driver::AddFootageLayer(host, 1920, 1080, 100, 25);
  instance = &driver->Apply(layer_id);
  driver->NewContext(*instance);
}

OverlayDriverTest::~OverlayDriverTest() {
  // The context belongs to the instance, so it is closed first. The driver and host are members
  // and outlive this body.
  driver->CloseContext(*instance);
  driver->Remove(*instance);
}

qel::analysis::AnalysisState* OverlayDriverTest::State() {
  LF_InData in{};
  in.utils = host.Utils();
  return StateOfHandle(&in, instance->sequence_data);
}

void OverlayDriverTest::Install(const TrackTableBuilder& table, std::int32_t frame) {
  table.Install(*State());
  driver->SetFrame(*instance, frame);
}

qel::analysis::effect::DeletedTrackPoints* OverlayDriverTest::DeletedPoints() {
  const LF_Handle handle = instance->effect->params.at(20).def.u.arbitrary.value;
  if (handle == nullptr) return nullptr;
  // The handle's memory holds a pointer to the object, not the object itself; the pointer is
  // copied out before the unlock.
  auto* value = *static_cast<qel::analysis::effect::DeletedTrackPoints**>(host.Utils()->lock_handle(handle));
  host.Utils()->unlock_handle(handle);
  return value;
}

void OverlayDriverTest::ClickAt(std::int32_t x, std::int32_t y, std::int32_t modifiers) {
  driver->AdjustCursor(*instance, x, y);
  driver->Click(*instance, x, y, modifiers);
  driver->Drag(*instance, x, y, true);
}

}  // namespace vistrel::testing
