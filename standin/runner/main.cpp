// merdal-host: loads the plug-in as the host does and shows what the host's
// user would see.
#include <csignal>
#include <cstdio>
#include <string>

#include "merdal_version.h"
#include "standin/runner/runner.h"

int main(int argc, char** argv) {
#if defined(SIGXFSZ)
  // A file size limit makes the host's writes fail, which its FileClose then
  // reports, rather than end the run half-way with a file begun left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // What the host shows goes out a command at a time (run() flushes as it
  // delivers each one). Unbuffered, as the C library leaves standard output on
  // a Windows console, every text would be written by itself, and under Wine
  // the console redraws for each write.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  runner::Options options;
  std::string error;
  if (!runner::parseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "merdal-host: %s\n(merdal-host --help lists the options)\n", error.c_str());
    return static_cast<int>(runner::Status::BadInput);
  }
  if (options.version) {
    std::printf("merdal-host %s\n", MERDAL_VERSION);
    return 0;
  }
  if (options.help) {
    std::fputs(runner::usage().c_str(), stdout);
    return 0;
  }
  return static_cast<int>(runner::run(options));
}
