// The runner: the host's start-up sequence, register commands and detach, with
// everything the host shows printed as its user would read it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "standin/harness/host_options.h"

namespace runner {

// What the runner's exit status says.
enum class Status : int {
  Done = 0,         // the plug-in started and every command ran and was handed on
  CannotRun = 1,    // the host's folder, the register file or the plug-in could not be used
  BadInput = 2,     // bad options, session file or dialog script: nothing ran
  Refused = 3,      // the plug-in refused the host (PluginConnect answered -1)
  NotStarted = 4,   // the plug-in accepted the host but PluginStart failed
  NotHandedOn = 5,  // a command did not reach the host's own handler
  StepRefused = 6,  // a dialog refused a step of its script, or no dialog used one; everything else ran
};

struct CommandSpec {
  std::int32_t event = 0;
  std::uint16_t reg = 0;
  std::vector<std::string> dialogs;  // one script per dialog the command opens
};

// The host's folder when none is given: one of the runner's own, in the
// current folder.
inline constexpr const char* kDefaultFolder = "merdal-host-run";

// The host's options (no fixture: empty registers), and the run.
struct Options : harness::HostOptions {
  Options() { directory = kDefaultFolder; }
  bool help = false;
  bool version = false;
  bool acknowledge = false;                              // the user confirms the installation notice
  bool keepState = false;                                // start from what the last run left in the host's folder
  std::vector<std::pair<std::string, std::string>> ini;  // "merdal.ini" values set before start
  std::vector<CommandSpec> commands;                     // register commands, in order
};

std::string usage();
// False with the reason in `error` (Status::BadInput).
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);
// Reads a session file into the options; paths in it are relative to it.
bool readSession(const std::string& path, Options& options, std::string& error);
// Runs the session: what the host shows goes to `out`, the runner's own
// errors to `err`. The current directory is the same afterwards.
Status run(const Options& options, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace runner
