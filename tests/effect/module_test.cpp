// A module built like Vistrel.qxe, loaded with dlopen: it registers, and its
// command entry answers commands through the framework's dispatch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/Module.h"
#include "lumora/LF_Constants.h"
#include "tests/effect/recording_fixture.h"

namespace vistrel::testing {
namespace {

// The recording effect is loaded here as a shared library, and commands reach it through the entry
// it registered instead of a direct call to the dispatch. Loading happens in SetUp, and
// ModuleCommand then passes the fixture's own records across. Scripts and recorded operations work
// as in the other tests only because module and test program share one debug database and one
// trace.
class ModuleTest : public RecordingTest {
 protected:
  void SetUp() override {
    std::string error;
    module = lumora::driver::Module::Load(RECORDING_EFFECT_MODULE_PATH, &error);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use `module`
    // without checking it.
    ASSERT_NE(module, nullptr) << error;
  }
  LF_Err ModuleCommand(int32_t command, void* extra = nullptr) {
    return module->Entry()(command, &in, &out, nullptr, nullptr, extra);
  }
  // Destroyed before the base class takes its trace sink away, as derived members go first.
  std::unique_ptr<lumora::driver::Module> module;
};

TEST_F(ModuleTest, RegistersOnceUnderItsNamesAndEntry) {
  const lumora::driver::Registration& r = module->GetRegistration();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(module->RegistrationResult(), 0);
  EXPECT_EQ(r.name_key, "$$$/QX/Effect/Name/Vistrel=Vistrel");
  EXPECT_EQ(r.match_name, "ZNTR Vistrel");
  EXPECT_EQ(r.category_key, "$$$/Quarrim/FiltersAndEffects/Category/Perspective=Perspective");
  EXPECT_EQ(r.entry_point_name, "EffectMainExtra");
  EXPECT_EQ(r.kind, 0x65464b54);
  EXPECT_EQ(r.v1, 13);
  EXPECT_EQ(r.v2, 17);
  EXPECT_EQ(r.v3, 9);
}

TEST_F(ModuleTest, AnswersCommandsAndTurnsFailuresIntoCodes) {
  Script("ParamCount", "4");
  EXPECT_EQ(ModuleCommand(LF_Command_PARAMS_SETUP), LF_Err_NONE);
  EXPECT_EQ(out.num_params, 4);
  EXPECT_EQ(effect->params.size(), 1u + 4u);

  Script("IdlePoll", "throw 515");
  EXPECT_EQ(ModuleCommand(LF_Command_IDLE_POLL), 515);
  Script("Render", "bad_alloc");
  EXPECT_EQ(ModuleCommand(LF_Command_RENDER), LF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Message(), "Vistrel out of memory on frame 0.");
  EXPECT_EQ(ModuleCommand(2), LF_Err_NONE);
  // The record is read once for all four commands, so it also shows their order. Command 2
  // succeeded but left no line.
  EXPECT_EQ(Operations(), (Ops{"ParamsSetup", "AddParam 0", "AddParam 1", "AddParam 2", "AddParam 3", "IdlePoll",
                               "Render", "ReportOutOfMemoryError"}));
}

TEST_F(ModuleTest, ExportsTheSessionClassTable) {
  // RTLD_NOLOAD opens nothing new: it gives a handle only if SetUp's load is still in place. It
  // adds a reference, which dlclose gives back.
  void* handle = dlopen(RECORDING_EFFECT_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // Looked up by its mangled name, so renaming the class or its namespaces, or hiding the symbol,
  // fails here.
  EXPECT_NE(dlsym(handle, "_ZTVN3qel6effect9RQSessionE"), nullptr);
  EXPECT_NE(dlsym(handle, "PluginDataEntryFunction"), nullptr);
  dlclose(handle);
}

}  // namespace
}  // namespace vistrel::testing
