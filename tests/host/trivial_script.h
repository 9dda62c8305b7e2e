#pragma once
// A lumora-host script run on the trivial effect in this process.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "host/Driver.h"
#include "host/ScriptRunner.h"

namespace lumora::testing {

// The script's exit code (-1 when the module does not load) and its output;
// `prepare` is given the host before the script runs.
inline int RunTrivialScript(const std::string& text, std::string& output, const driver::ScriptOptions& options = {},
                            const std::function<void(host::Host&)>& prepare = {}) {
  host::Host host;
  std::string error;
  const auto module = driver::Module::Load(TRIVIAL_EFFECT_PATH, &error);
  EXPECT_NE(module, nullptr) << error;
  if (!module) return -1;
  driver::Driver d(host, *module);
  if (prepare) prepare(host);
  std::istringstream script(text);
  std::ostringstream out;
  const int code = driver::RunScript(d, script, out, options);
  output = out.str();
  return code;
}

}  // namespace lumora::testing
