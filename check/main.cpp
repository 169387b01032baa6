// merdal-check: reads a DOWODY.TXT, checks every line against the format the
// export writes and shows the file: a table in UTF-8, or CSV or JSON. The file
// goes to standard output, the verdict (the faults, then a summary) to
// standard error. The file is read as a stream, in pieces; the table reads it
// twice (the widths of its columns, then its rows); "-" reads standard input.
// All text is UTF-8 inside; check/text_stream.h writes it out as a console or
// a file on Windows takes it. On Windows the arguments are taken and the file
// opened as wide characters, so any name works. Exit status 0: no fault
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
#include "check/text_stream.h"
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
                           "18 colon-separated fields a line), and shows it. FILE defaults to DOWODY.TXT;\n"
                           "- reads standard input (./- is a file of that name).\n"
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

// An argument as given: its UTF-8 text, and on Windows the wide characters
// Windows gave, which name a file exactly.
struct Arg {
  std::string text;
#ifdef _WIN32
  std::wstring wide;
#endif
};

struct Options {
  Form form = Form::Table;
  Arg path;
  bool standardInput() const { return path.text == "-"; }
  // The file as messages name it.
  std::string name() const { return standardInput() ? "standard input" : path.text; }
};

// Standard output and standard error, as text goes to them (main makes them).
check_text::Stream* outStream = nullptr;
check_text::Stream* errStream = nullptr;

void write(check_text::Stream* to, const std::string& text) { to->write(text); }

// A failure of the checker itself, not of the file it checks.
struct Failure {
  std::string message;
};

// The help or the version, whole on standard output, or the checker's own
// failure: a text that did not reach its reader is no success.
int writtenWhole(const std::string& text) {
  if (!outStream->write(text) || !outStream->finish() || std::fflush(stdout) != 0)
    throw Failure{std::string("cannot write the output: ") + std::strerror(errno)};
  return kValid;
}

enum class Kind { Folder, Regular, Other };

Kind kindOf(const Arg& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(path.wide.c_str(), &st) != 0) return Kind::Other;
#else
  struct stat st;
  if (stat(path.text.c_str(), &st) != 0) return Kind::Other;
#endif
  if ((st.st_mode & S_IFMT) == S_IFDIR) return Kind::Folder;
  return (st.st_mode & S_IFMT) == S_IFREG ? Kind::Regular : Kind::Other;
}

std::FILE* openToRead(const Arg& path) {
#ifdef _WIN32
  return _wfopen(path.wide.c_str(), L"rb");
#else
  return std::fopen(path.text.c_str(), "rb");
#endif
}

// Feeds the file to the reader in pieces; "" or why there is no file to read.
std::string readThrough(const Options& o, dowody::Reader& reader) {
  std::FILE* f = o.standardInput() ? stdin : openToRead(o.path);
  if (!f) return "cannot open " + o.name() + ": " + std::strerror(errno);
  std::vector<char> buffer(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) reader.feed(std::string_view(buffer.data(), n));
  const bool failed = std::ferror(f) != 0;
  const int code = errno;
  if (f != stdin) std::fclose(f);
  if (failed) return "cannot read " + o.name() + ": " + std::strerror(code);
  reader.finish();
  return "";
}

int checkFile(const Options& o) {
  // Standard input is read once: the table gets the widest columns.
  const Kind kind = o.standardInput() ? Kind::Other : kindOf(o.path);
  if (kind == Kind::Folder) {
    write(errStream, "merdal-check: " + o.name() + " is a folder, not a file\n");
    return kNoFile;
  }
  dowody::Output out(*outStream);
  dowody::TableWidths widths = dowody::TableWidths::widest();
  if (o.form == Form::Table && kind == Kind::Regular) {
    dowody::TableMeasure measure;
    dowody::Reader reader(measure, false);
    const std::string error = readThrough(o, reader);
    if (!error.empty()) {
      write(errStream, "merdal-check: " + error + "\n");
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
    case Form::Json: sink = &json.emplace(out, o.name()); break;
  }
  dowody::Reader reader(*sink);
  const std::string error = readThrough(o, reader);
  if (!error.empty()) {
    write(errStream, "merdal-check: " + error + "\n");
    return kNoFile;
  }
  if (json) json->finish(reader.tally());
  if (!out.flush() || !outStream->finish() || std::fflush(stdout) != 0)
    throw Failure{std::string("cannot write the output: ") + std::strerror(errno)};
  write(errStream, dowody::faultList(reader.listed(), reader.warned()) +
                       dowody::summary(reader.tally(), reader.listed().size(), reader.warned().size(), o.name()) +
                       "\n");
  return reader.tally().faults == 0 ? kValid : kFaults;
}

int run(const std::vector<Arg>& args) {
  Options o;
  bool csv = false, json = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i].text;
    if (host_check::isHelp(a)) return writtenWhole(std::string(kUsage) + host_check::kUsage);
    if (a == "--version") return writtenWhole(std::string("merdal-check ") + MERDAL_VERSION + "\n");
    if (a == "--csv") {
      csv = true;
    } else if (a == "--json") {
      json = true;
    } else if (a.size() > 1 && a[0] == '-') {
      write(errStream, "merdal-check: unknown option " + a + "\n(merdal-check --help lists the options)\n");
      return kNoFile;
    } else if (!o.path.text.empty()) {
      write(errStream, "merdal-check: one file at a time (" + o.path.text + " and " + a + " given)\n");
      return kNoFile;
    } else {
      o.path = args[i];
    }
  }
  if (csv && json) {
    write(errStream,
          "merdal-check: --csv and --json cannot be given together\n(merdal-check --help lists the options)\n");
    return kNoFile;
  }
  o.form = csv ? Form::Csv : json ? Form::Json : Form::Table;
  if (o.path.text.empty()) {
    o.path.text = "DOWODY.TXT";
#ifdef _WIN32
    o.path.wide = L"DOWODY.TXT";
#endif
  }
  return checkFile(o);
}

bool hostMode(const std::vector<Arg>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].text == "--host") return true;
  return false;
}

// A failure of the checker is never a verdict on the file: its own message
// and status.
template <class Run>
int guarded(Run run) {
  try {
    return run();
  } catch (const Failure& f) {
    write(errStream, "merdal-check: " + f.message + "; no verdict\n");
  } catch (const std::bad_alloc&) {
    write(errStream, "merdal-check: out of memory; no verdict\n");
  } catch (const std::exception& e) {
    write(errStream, std::string("merdal-check: failed: ") + e.what() + "; no verdict\n");
  }
  return kFailed;
}

// --host writes through the same streams, its file named as given.
struct HostWriter final : host_check::Writer {
  check_text::Stream& stream;
  std::FILE* file;
  HostWriter(check_text::Stream& s, std::FILE* f) : stream(s), file(f) {}
  bool write(std::string_view utf8) override { return stream.write(utf8); }
  bool finish() override { return stream.finish() && std::fflush(file) == 0; }
};

int hostCommand(const std::vector<Arg>& args) {
  std::vector<host_check::Path> paths;
  for (const Arg& a : args) {
#ifdef _WIN32
    paths.push_back({a.text, a.wide});
#else
    paths.push_back({a.text});
#endif
  }
  HostWriter out(*outStream, stdout), err(*errStream, stderr);
  const int status = guarded([&] { return host_check::command(paths, kUsage, out, err); });
  out.finish();
  err.finish();
  return status;
}

}  // namespace

#ifdef _WIN32
namespace {

std::string utf8Of(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The bytes as written: the streams put in the CR LF line ends themselves.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Every text goes to standard output in one call, the table in blocks of
  // 64 KiB: unbuffered, each goes out in one write. Left as it is, the C
  // runtime writes to a device (a console, NUL) the part of a call beyond its
  // last whole 4 KiB a byte at a time.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  check_text::Stream out(stdout), err(stderr);
  outStream = &out;
  errStream = &err;
  std::vector<Arg> args;
  for (int i = 0; i < argc; ++i) args.push_back(Arg{utf8Of(argv[i]), argv[i]});
  if (hostMode(args)) return hostCommand(args);
  const int status = guarded([&] { return run(args); });
  err.finish();
  return status;
}
#else
int main(int argc, char** argv) {
  check_text::Stream out(stdout), err(stderr);
  outStream = &out;
  errStream = &err;
  std::vector<Arg> args;
  for (int i = 0; i < argc; ++i) args.push_back(Arg{argv[i]});
  if (hostMode(args)) return hostCommand(args);
  return guarded([&] { return run(args); });
}
#endif
