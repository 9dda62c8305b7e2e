// What the bundle-adjustment programs report about their own process: the
// peak resident set and the shared libraries (BLAS, LAPACK) actually loaded.
#pragma once

#include <set>
#include <string>

namespace vistrel::bench {

// Peak resident set of the process so far, in KiB.
long peak_rss_kb();

// The shared libraries of the process whose file names hold `part`.
std::set<std::string> loaded_libraries(const std::string& part);

}  // namespace vistrel::bench
