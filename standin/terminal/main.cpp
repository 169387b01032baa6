// merdal-terminal: the stand-in host with a terminal for its user.
#include <cstdio>
#include <string>

#include "standin/terminal/app.h"
#include "standin/terminal/options.h"

int main(int argc, char** argv) {
  term::Options options;
  std::string error;
  if (!term::parseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "merdal-terminal: %s\n(merdal-terminal --help lists the options)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(term::usage().c_str(), stdout);
    return 0;
  }
  return term::run(options);
}
