#include "bench/process_report.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <fstream>

namespace vistrel::bench {

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::set<std::string> loaded_libraries(const std::string& part) {
  std::set<std::string> found;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.find(part) != std::string::npos) found.insert(path);
  }
  return found;
}

std::string blas_json_fields() {
  // Looked up at run time: the peer links no header of OpenBLAS, and a
  // program may carry the reference BLAS instead.
  using thread_query = int (*)();
  if (const auto threads =
          reinterpret_cast<thread_query>(::dlsym(RTLD_DEFAULT, "openblas_get_num_threads")))
    return "\"blas\":\"openblas\",\"blas_threads\":" + std::to_string(threads());
  // Debian keeps each BLAS in a folder of its own: blas/ (the reference), atlas/, ...
  for (const std::string& path : loaded_libraries("libblas.so")) {
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string name = folder.substr(folder.rfind('/') + 1);
    if (name == "blas") name = "reference";
    return "\"blas\":\"" + name + "\",\"blas_threads\":1";
  }
  return "\"blas\":\"none\",\"blas_threads\":0";
}

}  // namespace vistrel::bench
