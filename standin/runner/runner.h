// The runner: the host's start-up sequence, register commands and detach, with
// everything the host shows printed as its user would read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct CommandSpec {
  std::int32_t event;
  std::uint16_t reg;
};

struct Options {
  bool help = false;
  std::string plugin;                 // empty: where the build left it
  std::int32_t apiVersion = 0x70;
  std::optional<std::int16_t> documentRecordSize = 980;
  std::optional<std::int16_t> itemRecordSize = 298;
  std::string directory = ".";        // the host's folder: merdal.ini, DOWODY.TXT, outbox/
  bool acknowledge = false;           // the user confirms the installation notice
  std::vector<CommandSpec> commands;  // register commands, in order
};

const char* usage();
bool parseArguments(int argc, char** argv, Options& options, std::string& error);
int run(const Options& options);

}  // namespace runner
