// Runs a lumora-host script: one verb per line, each verb one or more host
// commands, one output line per command. A command error that the next line
// does not expect, a failed expect or an unbalanced ledger fails the run.
// Global set-up runs first; effects still applied at the end are removed,
// then global setdown runs and the ledger is checked.
//
//   footage W H FRAMES [FPS]     a gradient item and a layer over it
//   apply                        parameter set-up, values, sequence set-up
//   time FRAME                   the current time of the effect
//   param INDEX VALUE            sets a parameter, then command 13
//   button INDEX                 command 13 for a button
//   idle [N]                     N idle polls
//   render [8|16|32] [smart] [downsample N] [file NAME]
//                                10 and 11, or 23 and 24; writes PAM to --out
//   click X Y [MODIFIERS] [right] [double], drag X Y [X Y ...], key CODE
//                                panel events (a context opens first)
//   menu|confirm|savefile ...    scripted dialog answers
//   fail NTH CODE CALL...        the NTH call matching CALL returns CODE
//   flatten, restore, remove     commands 7, 6 and 8 with their values
//   strict [off]                 per-command imbalance fails the command
//   expect error CODE | flag BITS | message TEXT | pixel X Y A R G B |
//          size W H | params N | commands C... | registration MATCH ENTRY V1 V2 V3
//                                (underscores in MATCH stand for spaces)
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
