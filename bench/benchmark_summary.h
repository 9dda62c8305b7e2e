// The Google Benchmark programs' summary: the usual console output, then a
// last line with one JSON object of every run's figures and the BLAS the
// process ran on:
//   {"benchmarks":{"NAME":{"real_time":T,"cpu_time":T,"time_unit":"ns",
//    "iterations":N,COUNTER:V,...},...},"blas":"openblas","blas_threads":1}
// bench/benchmark_main.cpp is the main of the programs that need nothing else.
#pragma once

#include <string>

namespace vistrel::bench {

// Runs the benchmarks the flags select (after benchmark::Initialize), printing
// the console output, and returns the summary line without its line end.
std::string run_specified_benchmarks();

}  // namespace vistrel::bench
