// The plug-in is a module loaded with dlopen into a host that does not link
// LAPACK itself; our xerbla_ must still be the one liblapack calls.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

using ModuleCall = int (*)(int*);

TEST(LapackModuleDeathTest, BadArgumentInsideALoadedModuleReturnsToIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        void* module = ::dlopen(VISTREL_LAPACK_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) std::_Exit(44);
        const auto call =
            reinterpret_cast<ModuleCall>(::dlsym(module, "module_dgesvd_with_negative_rows"));
        if (call == nullptr) std::_Exit(45);
        int parameter = 0;
        const int info = call(&parameter);
        std::_Exit(info == -3 && parameter == 3 ? 42 : 43);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
