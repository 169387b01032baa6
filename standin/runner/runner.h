// The runner: the host's start-up sequence, register commands and detach, with
// everything the host shows printed as its user would read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct CommandSpec {
  std::int32_t event = 0;
  std::uint16_t reg = 0;
  std::vector<std::string> dialogs;  // one script per dialog the command opens
};

struct Options {
  bool help = false;
  std::string plugin;                 // empty: where the build left it
  std::string fixture;                // register data (JSON); empty: empty registers
  std::string session;                // a session file (JSON) with all of the below
  std::int32_t apiVersion = 0x70;
  std::optional<std::int16_t> documentRecordSize = 980;
  std::optional<std::int16_t> itemRecordSize = 298;
  std::string directory = ".";        // the host's folder: merdal.ini, DOWODY.TXT, outbox/
  bool acknowledge = false;           // the user confirms the installation notice
  bool refuseDelivery = false;        // the delivery step does not take the file
  std::vector<std::pair<std::string, std::string>> ini;  // "merdal.ini" values set before start
  std::vector<CommandSpec> commands;  // register commands, in order
};

const char* usage();
bool parseArguments(int argc, char** argv, Options& options, std::string& error);
// Reads a session file into the options; paths in it are relative to it.
bool readSession(const std::string& path, Options& options, std::string& error);
int run(const Options& options);

}  // namespace runner
