// merdal-host's session files (JSON): the options of a run, its commands and
// their dialog scripts, checked whole before anything runs.
#pragma once

#include <string>

#include "standin/runner/options.h"

namespace runner {

// Reads a session file into the options; paths in it are relative to it.
// False with the reason, naming the place in the file, in `error`; the
// options are then as they were.
bool readSession(const std::string& path, Options& options, std::string& error);

}  // namespace runner
