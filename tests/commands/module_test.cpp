// Vistrel.qxe as the host loads it: dlopen, registration, and one session of
// commands through its own entry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/Driver.h"
#include "host/Module.h"
#include "lumora/host/Host.h"

namespace vistrel::testing {
namespace {

// Loads the built module from VISTREL_MODULE_PATH, checks what it registered, and runs a short
// session through a real driver and host. Each test loads the module itself and stops at once if
// that fails, since the rest depends on it.
TEST(VistrelModuleTest, LoadsAndRegistersOnce) {
  std::string error;
  const auto module = lumora::driver::Module::Load(VISTREL_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  const lumora::driver::Registration& r = module->GetRegistration();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.match_name, "ZNTR Vistrel");
  EXPECT_EQ(r.entry_point_name, "EffectMainExtra");
  EXPECT_EQ(r.kind, 0x65464b54);
  EXPECT_EQ((std::array{r.v1, r.v2, r.v3}), (std::array{13, 17, 9}));
  // RTLD_NOLOAD returns a handle only if the library is already in the process, so this inspects
  // the copy loaded above. The call still adds a reference, which dlclose gives back.
  void* handle = dlopen(VISTREL_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "_ZTVN3qel6effect9RQSessionE"), nullptr);
  dlclose(handle);
}

TEST(VistrelModuleTest, AnswersASessionThroughItsEntry) {
  std::string error;
  const auto module = lumora::driver::Module::Load(VISTREL_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  lumora::host::Host host;
  lumora::driver::Driver driver(host, *module);
  const lumora::driver::CommandResult setup = driver.GlobalSetup();
  ASSERT_TRUE(setup.Ok());
  EXPECT_EQ(setup.version, 0x88600u);
  lumora::host::Layer layer;
  layer.width = 320;
  layer.height = 180;
  std::vector<lumora::driver::CommandResult> results;
  lumora::driver::Instance& instance = driver.Apply(host.Comp().AddLayer(layer).id, &results);
  for (const auto& r : results) EXPECT_TRUE(r.Ok()) << r.command;
  // The debug switch is not set here, so the experimental parameters are absent and 21 remain.
  EXPECT_EQ(results.front().num_params, 21);
  EXPECT_TRUE(driver.Idle(instance).Ok());
  EXPECT_TRUE(driver.Remove(instance).Ok());
  EXPECT_TRUE(driver.GlobalSetdown().Ok());
  EXPECT_TRUE(host.EndRun().empty());
}

}  // namespace
}  // namespace vistrel::testing
