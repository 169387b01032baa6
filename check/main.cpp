// merdal-check: reads a DOWODY.TXT, checks every line against the format the
// export writes and shows the file: a table in UTF-8, or CSV or JSON. The file
// goes to standard output, the verdict (the faults, then a summary) to
// standard error. The file is read as a stream, in pieces; the table reads it
// twice (the widths of its columns, then its rows). Exit status 0: no fault
// (warnings leave the file sound); 1: faults; 2: no file to check or bad
// usage; 3: the checker itself failed.
// With --host it checks a host's TALMOR module instead (check/host_module.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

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

constexpr int kValid = 0, kFaults = 1, kNoFile = 2, kFailed = 3;

const char* const kUsage = "usage: merdal-check [--csv | --json] [FILE]\n"
                           "Checks a DOWODY.TXT, the file merdal's export writes (Mazovia bytes, CR LF,\n"
                           "18 colon-separated fields a line), and shows it. FILE defaults to DOWODY.TXT.\n"
                           "\n"
                           "A line is sound exactly when the export can write it: 17 colons and CR LF,\n"
                           "at most 1024 bytes; the date as the host's year, month and day (YYYYMMDD),\n"
                           "or 00000000, which the export writes when the host cannot read a document's\n"
                           "date (such lines are counted); O with the VAT text OP, or T; the price and\n"
                           "the quantity as %.2f and %.3f print them (no leading zeros, no +, a - only\n"
                           "before a digit), the quantity within a 32-bit integer in thousandths; +, V\n"
                           "or D, and 2; fields 8, 17 and 18 empty; in the texts any byte from 0x20 up\n"
                           "(the code page's letters, signs and box drawing) but no control byte. Each\n"
                           "fault is named by line and field. A line that ends with LF alone or with CR\n"
                           "alone is named so, and the next line begins after it.\n"
                           "\n"
                           "A warning names what the export can write but a person should look at: a\n"
                           "date that is no calendar day (the host's date of the document, on each such\n"
                           "line), and the signs of a file an editor saved again, each once on its first\n"
                           "line: a UTF-8 byte-order mark at the start, texts that look like UTF-8 or\n"
                           "Windows-1250 instead of Mazovia. Warnings leave the file sound.\n"
                           "\n"
                           "The file goes to standard output, in UTF-8 (a backslash as \\\\, control\n"
                           "bytes and 0x7F as \\xNN):\n"
                           "  (default)   a table for a person; '!' marks a line with faults, '?' one\n"
                           "              with warnings only\n"
                           "  --csv       CSV (RFC 4180, CR LF): a header, then per line its number,\n"
                           "              its 18 fields (the rest of a longer line in the last),\n"
                           "              its faults and its warnings\n"
                           "  --json      JSON: per line its fields, faults and warnings, then the counts\n"
                           "The faults and the warnings (the first 1000 of each; the summary counts the\n"
                           "rest) and a summary go to standard error.\n"
                           "  -h, --help  this text"
#ifdef _WIN32
                           " (also /?)"
#endif
                           "\n"
                           "  --version   the version\n"
                           "\n"
                           "Exit status: 0 no faults (with or without warnings); 1 faults found; 2 no\n"
                           "file to check (missing, a folder, unreadable) or bad usage; 3 the checker\n"
                           "itself failed (out of memory, or its output could not be written): no\n"
                           "verdict.\n";

enum class Form { Table, Csv, Json };

struct Options {
  Form form = Form::Table;
  std::string path;
};

void write(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

// A failure of the checker itself, not of the file it checks.
struct Failure {
  std::string message;
};

enum class Kind { Folder, Regular, Other };

Kind kindOf(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0) return Kind::Other;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Kind::Other;
#endif
  if ((st.st_mode & S_IFMT) == S_IFDIR) return Kind::Folder;
  return (st.st_mode & S_IFMT) == S_IFREG ? Kind::Regular : Kind::Other;
}

// Feeds the file to the reader in pieces; "" or why there is no file to read.
std::string readThrough(const std::string& path, dowody::Reader& reader) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "cannot open " + path + ": " + std::strerror(errno);
  std::vector<char> buffer(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) reader.feed(std::string_view(buffer.data(), n));
  const bool failed = std::ferror(f) != 0;
  const int code = errno;
  std::fclose(f);
  if (failed) return "cannot read " + path + ": " + std::strerror(code);
  reader.finish();
  return "";
}

int checkFile(const Options& o) {
  const Kind kind = kindOf(o.path);
  if (kind == Kind::Folder) {
    write(stderr, "merdal-check: " + o.path + " is a folder, not a file\n");
    return kNoFile;
  }
  dowody::Output out(stdout);
  dowody::TableWidths widths = dowody::TableWidths::widest();
  if (o.form == Form::Table && kind == Kind::Regular) {
    dowody::TableMeasure measure;
    dowody::Reader reader(measure, false);
    const std::string error = readThrough(o.path, reader);
    if (!error.empty()) {
      write(stderr, "merdal-check: " + error + "\n");
      return kNoFile;
    }
    widths = measure.widths();
  }
  std::optional<dowody::TableWriter> table;
  std::optional<dowody::CsvWriter> csv;
  std::optional<dowody::JsonWriter> json;
  dowody::LineSink* sink = nullptr;
  switch (o.form) {
    case Form::Table: sink = &table.emplace(out, widths); break;
    case Form::Csv: sink = &csv.emplace(out); break;
    case Form::Json: sink = &json.emplace(out, o.path); break;
  }
  dowody::Reader reader(*sink);
  const std::string error = readThrough(o.path, reader);
  if (!error.empty()) {
    write(stderr, "merdal-check: " + error + "\n");
    return kNoFile;
  }
  if (json) json->finish(reader.tally());
  if (!out.flush() || std::fflush(stdout) != 0)
    throw Failure{std::string("cannot write the output: ") + std::strerror(errno)};
  write(stderr, dowody::faultList(reader.listed(), reader.warned()) +
                    dowody::summary(reader.tally(), reader.listed().size(), reader.warned().size(), o.path) + "\n");
  return reader.tally().faults == 0 ? kValid : kFaults;
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--host") == 0) return host_check::command(argc, argv, kUsage);
  Options o;
  bool csv = false, json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
#ifdef _WIN32
    const bool help = a == "--help" || a == "-h" || a == "/?";
#else
    const bool help = a == "--help" || a == "-h";
#endif
    if (help) {
      write(stdout, std::string(kUsage) + host_check::kUsage);
      return kValid;
    }
    if (a == "--version") {
      write(stdout, std::string("merdal-check ") + MERDAL_VERSION + "\n");
      return kValid;
    }
    if (a == "--csv") {
      csv = true;
    } else if (a == "--json") {
      json = true;
    } else if (a.size() > 1 && a[0] == '-') {
      write(stderr, "merdal-check: unknown option " + a + "\n(merdal-check --help lists the options)\n");
      return kNoFile;
    } else if (!o.path.empty()) {
      write(stderr, "merdal-check: one file at a time (" + o.path + " and " + a + " given)\n");
      return kNoFile;
    } else {
      o.path = a;
    }
  }
  if (csv && json) {
    write(stderr, "merdal-check: --csv and --json cannot be given together\n(merdal-check --help lists the options)\n");
    return kNoFile;
  }
  o.form = csv ? Form::Csv : json ? Form::Json : Form::Table;
  if (o.path.empty()) o.path = "DOWODY.TXT";
  return checkFile(o);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The bytes as written (CSV's CR LF stays CR LF), and UTF-8 in a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  // Every text goes to standard output in one call, the table in blocks of
  // 64 KiB: unbuffered, each goes out in one write. Left as it is, the C
  // runtime writes to a device (a console, NUL) the part of a call beyond its
  // last whole 4 KiB a byte at a time.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
  // A failure of the checker is never a verdict on the file: its own message
  // and status.
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "merdal-check: %s; no verdict\n", f.message.c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "merdal-check: out of memory; no verdict\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "merdal-check: failed: %s; no verdict\n", e.what());
  }
  return kFailed;
}
