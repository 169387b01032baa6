// merdal-check --host: whether a host's TALMOR module exports every entry the
// plug-in calls, read from the module's file, and for each one it lacks what
// the user of that host will meet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/pe_exports.h"
#include "host/talmor_entry_use.h"

namespace host_check {

// Exit status: every entry present; some not; not the host's module (not a
// readable 32-bit DLL, not a regular file, another module); the report could
// not be written.
inline constexpr int kAllPresent = 0, kSomeMissing = 1, kUnreadable = 2, kNoVerdict = 3;

enum class Form { Table, Csv, Json };

struct EntryReport {
  const host::EntryUse* use;
  pe::Lookup lookup;
};

struct Report {
  std::string exportName;            // the module's own name in its export table
  std::vector<EntryReport> entries;  // every entry of the list, in its order
  std::size_t present = 0, missing = 0, forwarded = 0, damaged = 0;
  bool complete() const { return present == entries.size(); }
};

// Every entry the plug-in uses, looked up in a readable module's table.
Report examine(const pe::ExportTable& module);

// What a module that cannot be used is, in a sentence after its file's name.
std::string unreadableText(const pe::ExportTable& module, std::uint64_t fileSize);
// Why a readable module is not the host's TALMOR module, or "" when it is:
// its export table must name it TALMOR.DLL (in any case) and export something.
std::string notTheCore(const pe::ExportTable& module);

std::string table(const Report& report);
std::string csv(const Report& report);
std::string json(const Report& report, const std::string& path);
std::string summary(const Report& report, const std::string& path);

// A file's name: as messages give it (UTF-8) and, on Windows, as Windows gave
// it (wide characters), which opens the file whatever letters it holds.
struct Path {
  std::string text;
#ifdef _WIN32
  std::wstring wide;
#endif
};

// Where the mode writes its texts (UTF-8, lines ended by LF): merdal-check's
// standard output and standard error, which end the lines and reach a
// console as Windows takes them (check/text_stream.h).
class Writer {
 public:
  // False once any write has failed.
  virtual bool write(std::string_view utf8) = 0;
  // Everything written goes out; false if any of it could not.
  virtual bool finish() = 0;

 protected:
  ~Writer() = default;
};

// The whole run on a file: the report to `out`, the verdict to `err`; returns
// the exit status.
int run(const Path& path, Form form, Writer& out, Writer& err);

// merdal-check's options when --host is among them: the usage's part on
// --host, and the whole mode. `usage` is the rest of the program's help.
inline constexpr const char* kUsage = "\n"
                                      "usage: merdal-check --host FILE [--csv | --json]\n"
                                      "Before merdal.dll is installed beside a host: reads the export table of the\n"
                                      "host's TALMOR module (FILE, its TALMOR.DLL) from the file, without loading it,\n"
                                      "and lists each entry merdal calls: its ordinal and name, whether the module\n"
                                      "has it, when merdal first calls it (at load, connect, start, any register\n"
                                      "command, the export, or when the host calls it), and what the user of a host\n"
                                      "without it meets, in a note under the table, given once for all the entries\n"
                                      "it concerns. The list goes to standard output (a table of 80 columns, or CSV\n"
                                      "or JSON, each note in full on its entry), a summary to standard error.\n"
                                      "Exit status: 0 every entry present; 1 some missing (or forwarded to another\n"
                                      "module, or damaged); 2 not the host's TALMOR module (no file, not a regular\n"
                                      "file, not a readable 32-bit Windows DLL, one Windows does not load, a module\n"
                                      "of another name or one that exports nothing) or bad usage; 3 the list could\n"
                                      "not be written: no verdict.\n";

// Whether an argument asks for the help: --help or -h, and on Windows /? as
// its programs take it. Both modes of merdal-check read it here.
inline bool isHelp(const std::string& a) {
#ifdef _WIN32
  if (a == "/?") return true;
#endif
  return a == "--help" || a == "-h";
}

// `args` are the program's arguments, its own name first.
int command(const std::vector<Path>& args, const char* usage, Writer& out, Writer& err);

}  // namespace host_check
