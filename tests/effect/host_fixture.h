// A host stand-in with one layer and one applied effect, and the records of
// a command for it, for tests that call the framework's helpers directly.
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "lumora/host/Host.h"
#include "pennix/Suppliers.h"

namespace vistrel::testing {

class EffectHostTest : public ::testing::Test {
 protected:
  EffectHostTest() {
    lumora::host::Layer layer;
    layer.name = u"Shot 1";
    layer.source_name = u"shot_01.mov";
    layer.width = 640;
    layer.height = 360;
    layer_id = host.Comp().AddLayer(layer).id;
    effect = &host.AddEffect(layer_id);
    effect->display_name = u"Vistrel";
    in.basic_suite = host.BasicSuite();
    in.effect_ref = host.RefOf(*effect);
    in.host = host.Callbacks();
    in.utils = host.Utils();
    in.width = 640;
    in.height = 360;
    in.pixel_aspect_ratio = {1, 1};
    in.time_scale = 25;
    in.time_step = 1;
  }

  // The host hands out `supplier` as its drawing supplier.
  void UseSupplier(boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier) {
    supplier_ = std::move(supplier);
    host.GetSettings().supplier = lumora::host::SupplierMode::kRaster;
    host.hooks.drawing_supplier = [this](lumora::host::SupplierMode) -> void* { return supplier_.get(); };
  }

  size_t Acquires(const std::string& suite) const { return log().Count("acquire " + suite); }
  size_t Releases(const std::string& suite) const { return log().Count("release " + suite); }
  const lumora::host::CallLog& log() const { return const_cast<lumora::host::Host&>(host).Log(); }
  std::string Message() const { return std::string(out.return_msg); }

  lumora::host::Host host;
  int32_t layer_id = 0;
  lumora::host::EffectInstance* effect = nullptr;
  LF_InData in{};
  LF_OutData out{};

 private:
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier_;
};

}  // namespace vistrel::testing
