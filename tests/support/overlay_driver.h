// The overlay test effect loaded in the simulated host: one 1920x1080 layer
// with the effect applied, its analysis state, a panel context at a chosen
// zoom, and panel events as the host sends them.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "host/Driver.h"
#include "host/InterfaceLibraries.h"
#include "tests/support/experimental_parameters.h"
#include "tests/support/overlay_test_effect.h"
#include "tests/support/track_table_builder.h"

namespace vistrel::testing {

class OverlayDriverTest : public ::testing::Test {
 protected:
  // With `experimental`, the experimental parameters (the auto-delete
  // settings and the show-auto-deleted switch) are shown and read.
  explicit OverlayDriverTest(bool experimental = false);
  ~OverlayDriverTest() override;

  qel::analysis::AnalysisState* State();
  // Installs the table and moves the host to layer frame `frame`.
  void Install(const TrackTableBuilder& table, std::int32_t frame);
  void SetZoom(double zoom) { instance->panel.zoom = zoom; }
  // The parameter value the host keeps for the deleted points.
  qel::analysis::effect::DeletedTrackPoints* DeletedPoints();
  qel::analysis::effect::AnalysisUIContext* Context() {
    return static_cast<qel::analysis::effect::AnalysisUIContext*>(instance->panel.record.plugin_data);
  }
  // A press and release at one place: a click as the overlay selects with it.
  void ClickAt(std::int32_t x, std::int32_t y, std::int32_t modifiers = 0);

  lumora::host::Host host;
  std::unique_ptr<lumora::driver::InterfaceLibraries> libraries;
  std::unique_ptr<lumora::driver::Module> module;
  std::unique_ptr<lumora::driver::Driver> driver;
  lumora::driver::Instance* instance = nullptr;
  std::int32_t layer_id = 0;

 private:
  std::unique_ptr<ScopedExperimentalParameters> experimental_;
};

}  // namespace vistrel::testing
