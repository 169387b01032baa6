// merdal-host's command line: the host's options, the commands to deliver
// and their dialog scripts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "standin/harness/host_options.h"
#include "standin/harness/missing_entries.h"

namespace runner {

struct CommandSpec {
  std::int32_t event = 0;
  std::uint16_t reg = 0;
  std::vector<std::string> dialogs;  // one script per dialog the command opens
};

// The host's folder when none is given: one of the runner's own, in the
// current folder.
inline constexpr const char* kDefaultFolder = "merdal-host-run";

// The answer a missing-entry box gets when the script has none left: the one
// that leaves the host's data alone.
inline constexpr int kDefaultBoxAnswer = harness::kBoxAbort;

// The host's options (no fixture: empty registers), and the run.
struct Options : harness::HostOptions {
  Options() { directory = kDefaultFolder; }
  bool acknowledge = false;                              // the user confirms the installation notice
  std::vector<std::pair<std::string, std::string>> ini;  // "merdal.ini" values set before start
  std::vector<CommandSpec> commands;                     // register commands, in order
  std::vector<int> boxAnswers;                           // the missing-entry boxes' answers (harness::kBox...)
};

std::string usage();
// False with the reason in `error` (Status::BadInput).
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

// A dialog script checked as the runner takes it; false with the reason,
// after `where`, in `error`.
bool checkScript(const std::string& line, const std::string& where, std::string& error);
// "Abort", "Retry" or "Ignore" (any case): the box's answer (harness::kBox...),
// or 0.
int boxAnswer(const std::string& name);
const char* boxAnswerName(int answer);

}  // namespace runner
