// What the benchmark programs report about their own process: the peak
// resident set, the shared libraries (BLAS, LAPACK) actually loaded and the
// BLAS with its thread count.
#pragma once

#include <set>
#include <string>

namespace vistrel::bench {

// Peak resident set of the process so far, in KiB.
long peak_rss_kb();

// The shared libraries of the process whose file names hold `part`.
std::set<std::string> loaded_libraries(const std::string& part);

// The BLAS loaded in the process and the threads its calls may use now, as
// two JSON members for a summary line: "blas":"openblas","blas_threads":1.
// The reference BLAS counts one thread; a process without a BLAS reports
// "blas":"none","blas_threads":0.
std::string blas_json_fields();

}  // namespace vistrel::bench
