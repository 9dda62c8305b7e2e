/*
 * Runs the benchmarks the flags select, then prints their JSON summary after the console output
 * has finished.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/benchmark_summary.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string summary = vistrel::bench::run_specified_benchmarks();
  benchmark::Shutdown();
  std::printf("%s\n", summary.c_str());
  return 0;
}
