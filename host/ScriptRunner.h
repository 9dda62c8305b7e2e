// Runs a lumora-host script: one verb per line, each verb one or more host
// commands, one output line per command. A command error that the next line
// does not expect, a failed expect or an unbalanced ledger fails the run.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "host/Driver.h"

namespace lumora::driver {

struct ScriptOptions {
  std::string out_dir;  // where render writes PAM files; empty for none
  // Queues a scripted dialog answer ("menu", "confirm", "savefile" and the
  // rest of the line) with the interface library; returns a line to print.
  // Unset: those verbs say the interface library is not available.
  std::function<std::string(const std::string& verb, const std::string& args)> ui_answers;
};

// Returns the process exit code: 0 when the run passed.
int RunScript(Driver& driver, std::istream& script, std::ostream& out, const ScriptOptions& options);

// Writes an image as PAM (RGB_ALPHA; 8-bit images at 255, deeper ones at
// 65535).
bool WritePam(const Image& image, const std::string& path);

}  // namespace lumora::driver
