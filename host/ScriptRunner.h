// Runs a lumora-host script: one verb per line, each verb one or more host
// commands, one output line per command. A command error that the next line
// does not expect, a failed expect or an unbalanced ledger fails the run.
#pragma once

#include <iosfwd>
#include <string>

#include "host/Driver.h"

namespace lumora::driver {

struct ScriptOptions {
  std::string out_dir;  // where render writes PAM files; empty for none
};

// Returns the process exit code: 0 when the run passed.
int RunScript(Driver& driver, std::istream& script, std::ostream& out, const ScriptOptions& options);

// Writes an image as PAM (RGB_ALPHA; 8-bit images at 255, deeper ones at
// 65535).
bool WritePam(const Image& image, const std::string& path);

}  // namespace lumora::driver
