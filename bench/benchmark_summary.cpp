/*
 * Turns benchmark results into JSON while the console table is printed. The library hands finished
 * runs to ReportRuns, which formats each one without an error into a JSON member and stores it in
 * entries_; summary joins the members after the last run. The reporter is local to
 * run_specified_benchmarks, so each call starts with no entries.
 */
#include "bench/benchmark_summary.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/process_report.h"

namespace vistrel::bench {
namespace {

std::string json_string(const std::string& text) {
  std::string out(1, '"');
  // Quotes and backslashes are escaped, and control characters are dropped. The cast matters where
  // char is signed: UTF-8 bytes from 0x80 up would compare as negative and be dropped too.
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  out += '"';
  return out;
}

std::string json_number(double value) {
  // JSON has no NaN or infinity, so both become null and the line still parses.
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Prints as the console reporter does and keeps each run's figures.
class summary_reporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so no escape code precedes the summary in a file.
  summary_reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run still appears on the console but gets no JSON entry.
      if (run.error_occurred) continue;
      // A percentage aggregate (the coefficient of variation) holds a
      // fraction, not a time.
      const bool fraction = run.aggregate_unit == benchmark::kPercentage;
      std::string entry = json_string(run.benchmark_name());
      entry += ":{\"real_time\":";
      // The adjusted getters scale seconds to the run's time unit, which in nanoseconds would
      // multiply a fraction by 1e9.
      entry += json_number(fraction ? run.real_accumulated_time : run.GetAdjustedRealTime());
      entry += ",\"cpu_time\":";
      entry += json_number(fraction ? run.cpu_accumulated_time : run.GetAdjustedCPUTime());
      entry += ",\"time_unit\":";
      entry += json_string(fraction ? "fraction" : benchmark::GetTimeUnitString(run.time_unit));
      entry += ",\"iterations\":";
      entry += std::to_string(run.iterations);
      for (const auto& [name, counter] : run.counters) {
        entry += ',';
        entry += json_string(name);
        entry += ':';
        entry += json_number(counter.value);
      }
      entry += '}';
      entries_.push_back(std::move(entry));
    }
  }

  std::string summary() const {
    std::string out = "{\"benchmarks\":{";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i > 0) out += ',';
      out += entries_[i];
    }
    // blas_json_fields supplies bare members, so the comma before them and the closing brace come
    // from here. With no runs, "benchmarks" is an empty object.
    out += "},";
    out += blas_json_fields();
    out += '}';
    return out;
  }

 private:
  std::vector<std::string> entries_;
};

}  // namespace

std::string run_specified_benchmarks() {
  summary_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.summary();
}

}  // namespace vistrel::bench
