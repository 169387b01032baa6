// merdal-terminal's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_values.h"
#include "standin/harness/host_options.h"

namespace term {

// The host's folder when none is given: one of the terminal's own, in the
// current folder.
inline constexpr const char* kDefaultFolder = "merdal-terminal-run";

// The host's options (an empty fixture: the sample beside the sources), and
// the register shown first.
struct Options : harness::HostOptions {
  Options() { directory = kDefaultFolder; }
  std::uint16_t reg = host::kRegister805;
};

std::string usage();
// False with the reason in `error`.
bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error);

}  // namespace term
