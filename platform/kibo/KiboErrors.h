// Result codes and error reporting of the utility library.
#pragma once

#include <exception>

// Every M_ operation returns 0 on success or one of these. They stay clear of
// the effect's own codes (1, 4, 13, 514, 515), so a caller that throws the
// result as its command error never mistakes one for the other.
inline constexpr int kKibo_NoError = 0;
inline constexpr int kKibo_SingularMatrix = 7001;  // no inverse; the output is untouched
inline constexpr int kKibo_DegenerateInput = 7002;  // too few or coincident points, a zero vector or scale
inline constexpr int kKibo_BadArgument = 7003;      // an argument outside its documented values
inline constexpr int kKibo_LapackFailure = 7004;    // the eigen-solver did not converge

// Receives what the library reports to the host (a zero-terminated text).
// Called on the reporting thread; the default prints to stderr.
using Kibo_ReportHook = void (*)(const char* message);

// Replaces the hook and returns the previous one; null restores the default.
Kibo_ReportHook Kibo_SetReportHook(Kibo_ReportHook hook);

// Reports through the current hook.
void Kibo_Report(const char* message);

// Host error code for a standard exception, after reporting its what():
// 4 (out of memory) for std::bad_alloc and its kin, 1 for anything else.
int Kibo_TranslateAndReportException(const std::exception& error);
