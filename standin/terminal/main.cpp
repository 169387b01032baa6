// merdal-terminal: the stand-in host with a terminal for its user.
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "merdal_version.h"

#include "standin/terminal/app.h"
#include "standin/terminal/options.h"

int main(int argc, char** argv) {
  // A file size limit makes the host's writes fail, which its FileClose then
  // reports, rather than end the session half-way with a file begun left
  // behind.
  std::signal(SIGXFSZ, SIG_IGN);
  term::Options options;
  std::string error;
  if (!term::parseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "merdal-terminal: %s\n(merdal-terminal --help lists the options)\n", error.c_str());
    return 2;
  }
  if (options.version) {
    std::printf("merdal-terminal %s\n", MERDAL_VERSION);
    return 0;
  }
  if (options.help) {
    std::fputs(term::usage().c_str(), stdout);
    return 0;
  }
  // Keys come from a terminal; from a file or a pipe nothing could be
  // answered (merdal-host runs a session without one).
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "merdal-terminal: its input is not a terminal: start it in a terminal "
                         "(merdal-host --session FILE runs a session without one)\n");
    return 2;
  }
  return term::run(options);
}
