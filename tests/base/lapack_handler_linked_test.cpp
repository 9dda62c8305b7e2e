// A program that links the vision library carries our xerbla_ and exports
// it, even when none of its own code names it: LAPACK, which the dynamic
// linker lets call the first xerbla_ it finds, then finds ours in the
// program before its own reference XERBLA.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "lapack/lapack_abi.h"

namespace {

TEST(LapackHandler, TheProgramsOwnXerblaIsTheOneLapackFinds) {
  void* found = ::dlsym(RTLD_DEFAULT, "xerbla_");
  ASSERT_NE(found, nullptr);
  Dl_info where{};
  ASSERT_NE(::dladdr(found, &where), 0);
  ASSERT_NE(where.dli_fname, nullptr);
  EXPECT_EQ(std::filesystem::canonical(where.dli_fname),
            std::filesystem::canonical("/proc/self/exe"));
}

}  // namespace
