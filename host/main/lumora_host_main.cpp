// lumora-host PLUGIN SCRIPT [--out DIR]: loads an effect module and runs a
// script against the in-memory host.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>

#include "host/Driver.h"
#include "host/InterfaceLibraries.h"
#include "host/ScriptRunner.h"

namespace {

constexpr const char* kUsage =
    "usage: lumora-host PLUGIN SCRIPT [--out DIR]\n"
    "  Loads the effect module PLUGIN and runs SCRIPT against the simulated host;\n"
    "  renders are written as PAM files to DIR, which is created when missing.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  lumora::driver::ScriptOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--out") {
      if (i + 1 >= argc) {
        std::cerr << "lumora-host: --out needs a folder\n" << kUsage;
        return 2;
      }
      options.out_dir = argv[++i];
    } else if (arg.starts_with("--")) {
      std::cerr << "lumora-host: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (!options.out_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.out_dir, error);
    if (error) {
      std::cerr << "lumora-host: cannot create " << options.out_dir << ": " << error.message() << "\n";
      return 2;
    }
  }
  std::ifstream script(positional[1]);
  if (!script) {
    std::cerr << "lumora-host: cannot read " << positional[1] << "\n";
    return 2;
  }
  lumora::host::Host host;
  lumora::driver::InterfaceLibraries libraries(host);
  options.ui_answers = &lumora::driver::InterfaceLibraries::QueueAnswer;
  std::string error;
  const auto module = lumora::driver::Module::Load(positional[0], &error);
  if (!module) {
    std::cerr << "lumora-host: cannot load " << positional[0] << ": " << error << "\n";
    return 2;
  }
  lumora::driver::Driver driver(host, *module);
  libraries.Attach(driver);
  return lumora::driver::RunScript(driver, script, std::cout, options);
}
