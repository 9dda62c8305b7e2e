#include "tests/scene/scene_fixture.h"

#include "teskui/testing/ScriptedUi.h"

namespace vistrel::testing {

SceneTest::SceneTest() { teskui::testing::ScriptedUi::Instance().Reset(); }

SceneTest::~SceneTest() {
  shot_.reset();
  teskui::testing::ScriptedUi::Instance().Reset();
}

support::SolvedShot& SceneTest::Solve(const support::SceneSpec& scene) {
  shot_ = std::make_unique<support::SolvedShot>(*driver, scene);
  return *shot_;
}

}  // namespace vistrel::testing
