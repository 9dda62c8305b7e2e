// The plug-in is a module loaded with dlopen into a host that does not link
// LAPACK itself; our xerbla_ must still be the one liblapack calls, also when
// the module carries the host's utility library, which calls LAPACK too but
// brings no XERBLA of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>

namespace {

using ModuleCall = int (*)(int*);
using PlaneCall = double (*)();

struct module_case {
  const char* name;
  const char* path;
  bool with_kibo;
};

class LapackModuleDeathTest : public ::testing::TestWithParam<module_case> {};

TEST_P(LapackModuleDeathTest, BadArgumentInsideALoadedModuleReturnsToIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const module_case c = GetParam();
  EXPECT_EXIT(
      {
        void* module = ::dlopen(c.path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) std::_Exit(44);
        if (c.with_kibo) {
          const auto plane = reinterpret_cast<PlaneCall>(::dlsym(module, "module_kibo_plane_normal_z"));
          if (plane == nullptr || std::fabs(std::fabs(plane()) - 1.0) > 1e-12) std::_Exit(46);
        }
        const auto call =
            reinterpret_cast<ModuleCall>(::dlsym(module, "module_dgesvd_with_negative_rows"));
        if (call == nullptr) std::_Exit(45);
        int parameter = 0;
        const int info = call(&parameter);
        std::_Exit(info == -3 && parameter == 3 ? 42 : 43);
      },
      ::testing::ExitedWithCode(42), "");
}

INSTANTIATE_TEST_SUITE_P(
    Modules, LapackModuleDeathTest,
    ::testing::Values(module_case{"vision_library_only", VISTREL_LAPACK_MODULE, false},
                      module_case{"with_kibo", VISTREL_LAPACK_KIBO_MODULE, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
