/*
 * Sends error texts through one process-wide hook, kept in an atomic so that it can be replaced
 * while other threads report.
 */
#include "kibo/KiboErrors.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace {

void report_to_stderr(const char* message) { std::fprintf(stderr, "%s\n", message); }

std::atomic<Kibo_ReportHook> report_hook{&report_to_stderr};

}  // namespace

Kibo_ReportHook Kibo_SetReportHook(Kibo_ReportHook hook) {
  // Null is swapped for the default here, so Kibo_Report can call the hook unchecked.
  return report_hook.exchange(hook != nullptr ? hook : &report_to_stderr);
}

void Kibo_Report(const char* message) { report_hook.load()(message != nullptr ? message : ""); }

int Kibo_TranslateAndReportException(const std::exception& error) {
  Kibo_Report(error.what());
  return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? 4 : 1;
}
