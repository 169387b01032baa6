// merdal-terminal: the host's start-up sequence, then the sales register in the
// terminal until the user quits, then the host's shut-down sequence.
#pragma once

#include "standin/terminal/options.h"

namespace term {

// The process's exit status.
int run(const Options& options);

}  // namespace term
