// The runner: the host's start-up sequence, register commands and detach, with
// everything the host shows printed as its user would read it.
#pragma once

#include <cstdio>

#include "standin/runner/options.h"
#include "standin/runner/session_file.h"

namespace runner {

// What the runner's exit status says.
enum class Status : int {
  Done = 0,         // the plug-in started and every command ran and was handed on
  CannotRun = 1,    // the host's folder, the register file or the plug-in could not be used
  BadInput = 2,     // bad options, session file or dialog script, or a host's folder refused: nothing ran
  Refused = 3,      // the plug-in refused the host (PluginConnect answered -1)
  NotStarted = 4,   // the plug-in accepted the host but PluginStart failed
  NotHandedOn = 5,  // a command did not reach the host's own handler
  StepRefused = 6,  // a dialog refused a step of its script, or no dialog used one; everything else ran
};

// Runs the session: what the host shows goes to `out`, the runner's own
// errors to `err`. The current directory is the same afterwards.
Status run(const Options& options, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace runner
