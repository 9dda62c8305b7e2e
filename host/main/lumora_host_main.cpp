// lumora-host PLUGIN SCRIPT [--out DIR]: loads an effect module and runs a
// script against the in-memory host.
#include <fstream>
#include <iostream>

#include "host/Driver.h"
#include "host/InterfaceLibraries.h"
#include "host/ScriptRunner.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: lumora-host PLUGIN SCRIPT [--out DIR]\n";
    return 2;
  }
  lumora::driver::ScriptOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) options.out_dir = argv[++i];
    else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  std::ifstream script(argv[2]);
  if (!script) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 2;
  }
  lumora::host::Host host;
  lumora::driver::InterfaceLibraries libraries(host);
  options.ui_answers = &lumora::driver::InterfaceLibraries::QueueAnswer;
  std::string error;
  const auto module = lumora::driver::Module::Load(argv[1], &error);
  if (!module) {
    std::cerr << "cannot load " << argv[1] << ": " << error << "\n";
    return 2;
  }
  lumora::driver::Driver driver(host, *module);
  libraries.Attach(driver);
  return lumora::driver::RunScript(driver, script, std::cout, options);
}
