// The runner: the host's start-up sequence, register commands and detach, with
// everything the host shows printed as its user would read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/harness/host_options.h"

namespace runner {

struct CommandSpec {
  std::int32_t event = 0;
  std::uint16_t reg = 0;
  std::vector<std::string> dialogs;  // one script per dialog the command opens
};

// The host's options (no fixture: empty registers), and the run.
struct Options : harness::HostOptions {
  bool help = false;
  bool version = false;
  bool acknowledge = false;           // the user confirms the installation notice
  std::vector<std::pair<std::string, std::string>> ini;  // "merdal.ini" values set before start
  std::vector<CommandSpec> commands;  // register commands, in order
};

std::string usage();
bool parseArguments(int argc, char** argv, Options& options, std::string& error);
// Reads a session file into the options; paths in it are relative to it.
bool readSession(const std::string& path, Options& options, std::string& error);
int run(const Options& options);

}  // namespace runner
