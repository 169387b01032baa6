// merdal-check --host: whether a host's TALMOR module exports every entry the
// plug-in calls, read from the module's file, and for each one it lacks what
// the user of that host will meet.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/pe_exports.h"
#include "host/talmor_entry_use.h"

namespace host_check {

// Exit status: every entry present; some not; not the host's module (not a
// readable 32-bit DLL, another module). merdal-check's command line gives
// the rest (no file, bad usage, a list not written).
inline constexpr int kAllPresent = 0, kSomeMissing = 1, kUnreadable = 2;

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

// Every entry the plug-in uses, looked up in a readable module's table;
// forwards to other modules followed through `forwards` when given.
Report examine(const pe::ExportTable& module, pe::Resolver* forwards = nullptr);

// What a module that cannot be used is, in a sentence after its file's name.
std::string unreadableText(const pe::ExportTable& module, std::uint64_t fileSize);
// Why a readable module is not the host's TALMOR module, or "" when it is:
// its export table must name it TALMOR.DLL (in any case) and export something.
std::string notTheCore(const pe::ExportTable& module);

std::string table(const Report& report);
std::string csv(const Report& report);
std::string json(const Report& report, const std::string& path);
std::string summary(const Report& report, const std::string& path);

// The check of a module's file, opened for reading by merdal-check's command
// line (which takes only a regular file): the list in the form asked for and
// the verdict, or why the file is not the host's TALMOR module. `path` names
// the file in the texts; `forwards`, when given, finds the modules its
// forwards name (on Windows, as the loader would: check/forward_search.h).
// Where each text goes is the command line's to say.
struct Outcome {
  int status = kUnreadable;  // kAllPresent, kSomeMissing or kUnreadable
  std::string refusal;       // kUnreadable: why, a sentence after "merdal-check: "
  std::string list;          // the table, the CSV or the JSON
  std::string verdict;       // summary(), its lines ended
  std::string summary;       // its first line alone, ended: the counts
};
Outcome check(std::FILE* file, const std::string& path, Form form, pe::Resolver* forwards = nullptr);

}  // namespace host_check
