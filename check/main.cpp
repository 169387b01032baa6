// merdal-check: reads a DOWODY.TXT, checks every line against the format the
// export writes and shows the file: a table in UTF-8, or CSV or JSON. The file
// goes to standard output, the verdict (every fault, then a summary) to
// standard error. Exit status 0: no fault; 1: faults; 2: no file to check.
// With --host it checks a host's TALMOR module instead (check/host_module.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "check/host_module.h"
#include "format/dowody.h"
#include "format/dowody_view.h"
#include "merdal_version.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

constexpr int kValid = 0, kFaults = 1, kNoFile = 2;

const char* const kUsage =
    "usage: merdal-check [--csv | --json] [FILE]\n"
    "Checks a DOWODY.TXT, the file merdal's export writes (Mazovia bytes, CR LF,\n"
    "18 colon-separated fields a line), and shows it. FILE defaults to DOWODY.TXT.\n"
    "\n"
    "Every line is checked: 17 colons and CR LF; the date as eight digits of a\n"
    "day (YYYYMMDD); O or T; the price with two decimals; the quantity with three;\n"
    "+, V or D, and 2; fields 8, 17 and 18 empty; texts of printable ASCII and\n"
    "Mazovia letters. Each fault is named by line and field.\n"
    "\n"
    "The file goes to standard output, in UTF-8 (other bytes as \\xNN):\n"
    "  (default)   a table for a person; '!' marks a line with faults\n"
    "  --csv       CSV (RFC 4180): line number and fields, CR LF\n"
    "  --json      JSON: the lines' fields and the faults\n"
    "The faults and a summary go to standard error.\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 no faults, 1 faults found, 2 no file to check or bad usage.\n";

enum class Form { Table, Csv, Json };

void write(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

// The file's bytes, or false with the reason.
bool readFile(const std::string& path, std::string& bytes, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR) {
    error = path + " is a folder, not a file";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  const int code = errno;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path + ": " + std::strerror(code);
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--host") == 0) return host_check::command(argc, argv, kUsage);
  Form form = Form::Table;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      write(stdout, std::string(kUsage) + host_check::kUsage);
      return kValid;
    }
    if (a == "--version") {
      write(stdout, std::string("merdal-check ") + MERDAL_VERSION + "\n");
      return kValid;
    }
    if (a == "--csv") {
      form = Form::Csv;
    } else if (a == "--json") {
      form = Form::Json;
    } else if (a.size() > 1 && a[0] == '-') {
      write(stderr, "merdal-check: unknown option " + a + "\n(merdal-check --help lists the options)\n");
      return kNoFile;
    } else if (!path.empty()) {
      write(stderr, "merdal-check: one file at a time (" + path + " and " + a + " given)\n");
      return kNoFile;
    } else {
      path = a;
    }
  }
  if (path.empty()) path = "DOWODY.TXT";

  std::string bytes, error;
  if (!readFile(path, bytes, error)) {
    write(stderr, "merdal-check: " + error + "\n");
    return kNoFile;
  }
  const dowody::Reading reading = dowody::read(bytes);
  switch (form) {
    case Form::Table: write(stdout, dowody::table(reading)); break;
    case Form::Csv: write(stdout, dowody::csv(reading)); break;
    case Form::Json: write(stdout, dowody::json(reading, path, bytes.size())); break;
  }
  std::fflush(stdout);
  write(stderr, dowody::faultList(reading) + dowody::summary(reading, path) + "\n");
  return reading.valid() ? kValid : kFaults;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The bytes as written (CSV's CR LF stays CR LF), and UTF-8 in a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
#endif
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "merdal-check: %s\n", e.what());
    return kNoFile;
  }
}
