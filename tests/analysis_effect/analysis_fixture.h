// A host with one layer carrying the test analysis effect, and the records
// of one command for it.
#pragma once

#include <memory>
#include <vector>

#include "tests/effect/host_fixture.h"
#include "tests/support/test_analysis_effect.h"

namespace vistrel::testing {

class AnalysisEffectTest : public EffectHostTest {
 protected:
  // An effect for one command; the parameter array is the host's current one.
  std::unique_ptr<TestAnalysisEffect> Effect(uint32_t command = 27, void* extra = nullptr) {
    params_.clear();
    for (auto& slot : effect->params) params_.push_back(&slot.def);
    return std::make_unique<TestAnalysisEffect>(command, &in, &out, params_.data(), nullptr, extra);
  }

  // Runs parameter set-up and sequence set-up, as the host does first.
  qel::analysis::AnalysisState* SetUp(bool with_state = true) {
    if (!with_state) in.width = in.height = 1;
    Effect(4)->ParamsSetup();
    Effect(5)->SequenceSetup();
    in.sequence_data = out.sequence_data;
    return StateOfHandle(&in, out.sequence_data);
  }

  void TearDown() override {
    if (out.sequence_data != nullptr) {
      in.sequence_data = out.sequence_data;
      Effect(8)->SequenceSetdown();
    }
    // The host disposes the deleted points' default value with the effect.
    if (effect->params.size() > 20 && Param(20).param_type == LF_Param_ARBITRARY_DATA &&
        Param(20).u.arbitrary.default_value != nullptr) {
      LF_ArbitraryDataExtra extra{};
      extra.which_function = 1;
      extra.id = 305;
      extra.u.dispose_func_params.arb = Param(20).u.arbitrary.default_value;
      qel::analysis::effect::AnalysisEffect::HandleDeletedTrackPointsCallback(&in, &out, &extra);
    }
    // The banner images were made by this test's host, which goes with it;
    // a cache kept for the next test would hand them out freed.
    TestAnalysisEffect::ResetBannerImageCache();
  }

  // Gives the layer a moving footage item, so its job input can be built.
  void UseFootage() {
    lumora::host::FootageItem item;
    item.name = u"clip";
    host.Comp().FindLayer(layer_id)->item_id = host.Comp().AddItem(item).id;
  }

  qel::analysis::AnalysisState* State() { return StateOfHandle(&in, out.sequence_data); }

  LF_ParamDef& Param(int index) { return effect->params.at(index).def; }

  std::vector<LF_ParamDef*> params_;
};

}  // namespace vistrel::testing
