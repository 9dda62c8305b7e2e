// Runs a lumora-host script: one verb per line, each verb one or more host
// commands, one output line per command. A command error that the next line
// does not expect, a failed expect or an unbalanced ledger fails the run; a
// footage or apply line that fails, or a wait that does, ends it there, as
// the lines after depend on it. Messages and info lines show a localisation
// key as its default text.
// Global set-up runs first; effects still applied at the end are removed,
// then global setdown runs and the ledger is checked.
//
//   footage W H FRAMES [FPS]     a gradient item and a layer over it
//   footage PATH [RATE]          footage from files (a sequence's printf pattern
//                                or a video); PATH "bundled" is the shot bundled
//                                with the build
//   apply                        parameter set-up, values, sequence set-up
//   time FRAME                   the current time of the effect
//   param INDEX VALUE            sets a parameter, then command 13
//   button INDEX                 command 13 for a button
//   idle [N]                     N idle polls
//   render [8|16|32] [smart] [downsample N] [file NAME]
//                                10 and 11, or 23 and 24; writes PAM to --out
//   render A..B to DIR           smart renders of frames A to B, as PNG frames;
//                                frames beyond the footage's last are left out
//   render all to DIR            the same for every frame of the footage
//   wait analysis|solve [SECONDS]
//                                idle polls until the analysis stored its results
//                                or a solve was reported; fails otherwise, at once
//                                when the effect has nothing under way
//   write composition|cameras FILE
//                                the composition as JSON, or the tracker camera's
//                                keys as one camera per solved frame
//   save FILE, open FILE         the effect into a project file; the effect from
//                                one, replacing those applied
//   view zoom Z [offset X Y]     the panels' zoom and where the layer's corner lies
//   draw comp|layer FILE [FRAME] the panel as the user sees it, as PNG
//   move X Y [MODIFIERS], leave  the pointer over the composition panel, and off it
//   click X Y [MODIFIERS] [right] [double]
//                                moves there, presses, and releases when the effect
//                                asks for drag events
//   drag X0 Y0 X1 Y1 [X Y ...] [steps N] [MODIFIERS] [draw FILE]
//                                a press, drag events along the path, the release
//                                (the composition panel drawn just before it)
//   key backspace|delete|CODE [MODIFIERS]
//                                panel events (a context opens first); MODIFIERS
//                                are shift, command, option and control
//   activate|deactivate|idle-event|close [comp|layer]
//                                the panel's own events
//   about, dialog, flags         commands 0, 9 and 18
//   menu|confirm|savefile ...    scripted dialog answers (savefile's PATH inside
//                                --out unless absolute)
//   fail NTH CODE CALL...        the NTH call matching CALL returns CODE
//   flatten, restore, remove     commands 7, 6 and 8 with their values (a removed
//                                effect's open panel contexts close first)
//   strict [off]                 per-command imbalance fails the command
//   debug KEY VALUE              sets a debug-database entry (before apply for
//                                "ShowExperimentalEffectParameters", read once)
//   expect error CODE | flag BITS | message TEXT | pixel X Y A R G B |
//          size W H | params N | commands C... | registration MATCH ENTRY V1 V2 V3
//                                (underscores in MATCH stand for spaces)
//   expect warning TEXT | reports N
//                                the line before showed the warning TEXT, or
//                                N reports in all
//
// Every report the effect makes to the user is shown as it comes, on a line
// "error: TEXT" (the command failed) or "warning: TEXT", and again in the
// summary at the end.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "host/Driver.h"

namespace lumora::driver {

class InterfaceLibraries;

struct ScriptOptions {
  // Where render, write and save put their files and open finds them, for
  // paths that are not absolute; empty: the current directory (and render
  // writes no PAM files).
  std::string out_dir;
  // Where `wait` shows its progress, on a terminal in place; null for none.
  std::ostream* progress = nullptr;
  bool progress_terminal = false;
  // When set, footage from files comes from here instead of the script's.
  std::string footage_override;
  // What a footage line's "bundled" names.
  std::string bundled_footage;
  // Queues a scripted dialog answer ("menu", "confirm", "savefile" and the
  // rest of the line) with the interface library; returns a line to print.
  // Unset: those verbs say the interface library is not available.
  std::function<std::string(const std::string& verb, const std::string& args)> ui_answers;
  // The drawing and interface libraries: `draw` draws the panel with them,
  // and panel events show the menus they opened and hold the modifier keys
  // in them. Null: `draw` fails and the events do without.
  InterfaceLibraries* libraries = nullptr;
};

// Returns the process exit code: 0 when the run passed. A run that waited
// for an analysis or a solve ends with its summary; any other run that
// showed reports ends with those.
int RunScript(Driver& driver, std::istream& script, std::ostream& out, const ScriptOptions& options);

}  // namespace lumora::driver
