// A fresh host per test and typed suite acquisition through its basic suite.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lumora/LF_Constants.h"
#include "lumora/host/Host.h"

namespace lumora::testing {

class HostTest : public ::testing::Test {
 protected:
  template <typename Suite>
  const Suite* Acquire(const char* name, int32_t version) {
    const void* suite = nullptr;
    const LF_Err e = host_.BasicSuite()->AcquireSuite(name, version, &suite);
    EXPECT_EQ(e, LF_Err_NONE) << name << " " << version;
    return static_cast<const Suite*>(suite);
  }
  void Release(const char* name, int32_t version) {
    EXPECT_EQ(host_.BasicSuite()->ReleaseSuite(name, version), LF_Err_NONE) << name << " " << version;
  }
  // What is held now of the kinds a command borrows, suites included.
  std::vector<std::string> Outstanding() {
    std::vector<std::string> held = host_.GetLedger().Outstanding({host::LedgerKind::kSuite});
    for (auto& line : host_.GetLedger().Outstanding(host::Ledger::PerCommandKinds())) held.push_back(line);
    return held;
  }

  host::Host host_;
};

}  // namespace lumora::testing
