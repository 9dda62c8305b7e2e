// lumora-host PLUGIN SCRIPT [--out DIR] [--footage PATH] [--quiet] [--debug KEY=VALUE]:
// loads an effect module and runs a script against the in-memory host.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/AnalysisServerLink.h"
#include "host/Driver.h"
#include "host/InterfaceLibraries.h"
#include "host/ScriptRunner.h"
#include "teskcore/debug/DebugDatabase.h"

namespace {

constexpr const char* kUsage =
    "usage: lumora-host PLUGIN SCRIPT [--out DIR] [--footage PATH] [--quiet] [--debug KEY=VALUE]...\n"
    "  Loads the effect module PLUGIN and runs SCRIPT against the simulated host.\n"
    "  --out DIR       what the script renders and writes goes to DIR, which is\n"
    "                  created when missing\n"
    "  --footage PATH  the script's footage from files comes from PATH instead: an\n"
    "                  image sequence's printf pattern (shot/frame_%04d.png) or a video\n"
    "  --quiet         no progress lines on standard error while the script waits\n"
    "  --debug KEY=VALUE\n"
    "                  sets an entry of the debug database, after those of the file\n"
    "                  that TESKCORE_DEBUG_DATABASE names (one KEY=VALUE a line)\n";

// The shot bundled with the build: beside the host program in a build,
// in the data folder of an installation.
std::string BundledFootage() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path bin = program.parent_path();
  for (const std::filesystem::path& shot : {bin / "bundled-shot", bin.parent_path() / "share" / "vistrel" / "bundled-shot"}) {
    if (std::filesystem::exists(shot / "truth.json", error)) return (shot / "frame_%04d.png").string();
  }
  return (bin / "bundled-shot" / "frame_%04d.png").string();
}

}  // namespace

int main(int argc, char** argv) {
  // Each line goes out as it is written: a host that is stopped or killed
  // keeps its log up to that line.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // A write over the file-size limit fails with its reason instead of
  // ending the host.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> positional;
  lumora::driver::ScriptOptions options;
  bool quiet = false;
  std::vector<std::pair<std::string, std::string>> debug_entries;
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
    } else if (arg == "--footage") {
      if (i + 1 >= argc) {
        std::cerr << "lumora-host: --footage needs a file or a pattern\n" << kUsage;
        return 2;
      }
      options.footage_override = argv[++i];
    } else if (arg == "--debug") {
      std::pair<std::string, std::string> entry;
      if (i + 1 >= argc || !teskcore::debug::DebugDatabase::ParseEntry(argv[i + 1], entry.first, entry.second)) {
        std::cerr << "lumora-host: --debug needs KEY=VALUE (a key without '=' or blanks)\n" << kUsage;
        return 2;
      }
      ++i;
      debug_entries.push_back(std::move(entry));
    } else if (arg == "--quiet") {
      quiet = true;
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
  // Before the module loads: the effect reads some entries once.
  auto& debug_database = teskcore::debug::DebugDatabase::Instance();
  if (const std::string error = debug_database.ReadEnvironmentFile(); !error.empty()) {
    std::cerr << "lumora-host: " << error << "\n";
    return 2;
  }
  for (const auto& [key, value] : debug_entries) debug_database.SetEntry(key, value);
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
  std::unique_ptr<lumora::driver::InterfaceLibraries> interface_libraries;
  try {
    interface_libraries = std::make_unique<lumora::driver::InterfaceLibraries>(host);
  } catch (const std::exception& e) {  // the drawing library's fonts are missing
    std::cerr << "lumora-host: " << e.what() << "\n";
    return 2;
  }
  lumora::driver::InterfaceLibraries& libraries = *interface_libraries;
  // Renders draw with the raster supplier, as the host's own renders do:
  // without one the effect's track points and banner text draw nothing.
  host.GetSettings().supplier = lumora::host::SupplierMode::kRaster;
  lumora::driver::AnalysisServerLink server(host);
  options.ui_answers = &lumora::driver::InterfaceLibraries::QueueAnswer;
  options.libraries = &libraries;
  options.bundled_footage = BundledFootage();
  if (!quiet) {
    options.progress = &std::cerr;
    options.progress_terminal = isatty(STDERR_FILENO) != 0;
  }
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
