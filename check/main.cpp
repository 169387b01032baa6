// merdal-check: reads a DOWODY.TXT, checks every line against the format the
// export writes and shows the file: a table for a person (one that fits an
// 80-column console, or one of every field), or CSV or JSON; or, with --host,
// checks a host's TALMOR module. This is the command line of both modes: the
// arguments, the forms, the help and the version, the file opened (only a
// regular file, check/input.h), the one way text goes out
// (check/text_stream.h), where the verdict goes, and the exit statuses; the
// reports are apart from it (check/dowody_report.h, check/host_module.h). A
// table reads its file twice (the widths of its columns, then its rows), so
// "-" (standard input) is copied to a temporary file for it. With a table,
// in either mode, a verdict (a file's faults and its summary, a module's
// summary) that does not go to a console follows the table on standard
// output, so that a report redirected to a file or a pipe keeps its
// reasons. All text is UTF-8 inside. On Windows the arguments are taken
// and the file opened as wide characters, so any name works. Exit status 0:
// no fault (warnings leave the file sound), every entry present; 1: faults,
// entries missing; 2: no file to check, not the host's module, bad usage; 3:
// the checker itself failed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "check/dowody_report.h"
#include "check/forward_search.h"
#include "check/host_module.h"
#include "check/input.h"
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
static_assert(host_check::kAllPresent == kValid && host_check::kSomeMissing == kFaults &&
              host_check::kUnreadable == kNoFile);

// The fields (from 1) the export leaves empty, listed as a sentence lists
// them ("A, B and C").
std::string emptyFields() {
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < dowody::kFields.size(); ++i)
    if (dowody::kFields[i].rule == dowody::Rule::Empty) numbers.push_back(std::to_string(i + 1));
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    out += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
  return out;
}

// The help. Its counts of fields and colons, the longest line and the
// fields left empty are the format's table's (format/dowody.h), which the
// check holds lines to.
std::string usage() {
  const std::string fields = std::to_string(dowody::kFieldCount);
  const std::string colons = std::to_string(dowody::kFieldCount - 1);
  std::string text = "usage: merdal-check [--wide | --csv | --json] [FILE]\n"
                     "       merdal-check --host FILE [--csv | --json]\n"
                     "The options may come before or after FILE.\n"
                     "\n"
                     "Checks a DOWODY.TXT, the file merdal's export writes (Mazovia bytes, CR LF,\n";
  text += fields + " colon-separated fields a line), and shows it. FILE defaults to DOWODY.TXT;\n"
                   "- reads standard input (./- is a file of that name). Only a regular file is\n"
                   "read: a folder, a FIFO or a device is refused"
#ifdef _WIN32
                   " (so is a name Windows keeps for a\n"
                   "device, such as NUL, AUX, COM1 or aux.txt, before it is opened), and a file\n"
                   "another program holds open without sharing it is named as in use"
#endif
                   ".\n"
                   "\n"
                   "A line is sound exactly when the export can write it: ";
  text += colons + " colons and CR LF,\n"
                   "at most ";
  text += std::to_string(dowody::kLongestLine) +
          " bytes; the date as the host's year, month and day (YYYYMMDD),\n"
          "or 00000000, which the export writes when the host cannot read a document's\n"
          "date (such lines are counted); O with the VAT text OP, or T; the price and\n"
          "the quantity as %.2f and %.3f print them (no leading zeros, no +, a - only\n"
          "before a digit), the quantity within a 32-bit integer in thousandths; +, V\n"
          "or D, and 2; fields ";
  text += emptyFields() + " empty; in the texts any byte from 0x20 up\n"
                          "(the code page's letters, signs and box drawing) but no control byte, each\n"
                          "text within the room the export gives it, the name's blanks one at a time,\n"
                          "no double quote in the firm or the branch. Each fault is named by line and\n"
                          "field. A line that ends with LF alone or with CR alone is named so, and the\n"
                          "next line begins after it.\n"
                          "\n"
                          "A warning names what the export can write but a person should look at: a\n"
                          "date that is no calendar day (the host's date of the document, on each such\n"
                          "line), and the signs of a file an editor saved again, each once on its first\n"
                          "line: a UTF-8 byte-order mark at the start, texts that look like UTF-8 or\n"
                          "Windows-1250 instead of Mazovia. Warnings leave the file sound.\n"
                          "\n"
                          "The file goes to standard output, in UTF-8 (a backslash as \\\\, control\n"
                          "bytes and 0x7F as \\xNN):\n"
                          "  (default)   a table that fits an 80-column console: per line its number\n"
                          "              ('!' a line with faults, '?' one with warnings only), the\n"
                          "              fields that find it (the document's number and date, the\n"
                          "              item's name) and under \"at fault\" each field with a fault\n"
                          "              or a warning and its text; each column as wide as its widest\n"
                          "              cell, a longer text cut with ...\n"
                          "  --wide      a table of every field, cells of at most 30 characters\n"
                          "  --csv       CSV (RFC 4180, CR LF): a header, then per line its number,\n"
                          "              its ";
  text += fields + " fields (the rest of a longer line in the last),\n"
                   "              its faults and its warnings\n"
                   "  --json      JSON: per line its fields, faults and warnings, then the counts\n"
                   "The verdict is the faults and the warnings (the first 1000 of each; the\n"
                   "summary counts the rest) and a summary. With a table it goes where the\n"
                   "table goes unless that is a console: to a file or a pipe, after the table\n"
                   "(and the summary once more to standard error if that is a console); in a\n"
                   "console, to standard error. With --csv or --json, to standard error.\n"
#ifdef _WIN32
                   "A table written to the start of a file begins with a UTF-8 byte-order mark,\n"
                   "by which Notepad reads it as UTF-8 on every Windows; a pipe gets none.\n"
#endif
                   "\n"
                   "--host: before merdal.dll is installed beside a host, reads the export table\n"
                   "of the host's TALMOR module (FILE, its TALMOR.DLL) from the file, without\n"
                   "loading it, and lists each entry merdal calls: its ordinal and name, whether\n"
                   "the module has it, when merdal first calls it (at load, connect, start, any\n"
                   "register command, the export, or when the host calls it), and what the user\n"
                   "of a host without it meets, in a note under the table, given once for all\n"
                   "the entries it concerns. The list goes to standard output (a table of 80\n"
                   "columns, or CSV or JSON, each note in full on its entry). Its verdict, a\n"
                   "summary (the counts, the entries not present, what to do), goes as the\n"
                   "other mode's does: after a table not written to a console (its first line,\n"
                   "the counts, once more to standard error if that is a console), else to\n"
                   "standard error.\n"
#ifdef _WIN32
                   "An entry forwarded to another module is looked up in that module, read the\n"
                   "same way from the folder of FILE or else the system folder, as Windows'\n"
                   "loader would find it (a name of an API set stays forwarded).\n"
#else
                   "An entry forwarded to another module is listed as forwarded: natively there\n"
                   "is no Windows system folder to find that module in.\n"
#endif
                   "\n"
                   "  -h, --help  this text"
#ifdef _WIN32
                   " (also /?)"
#endif
                   ", wherever it stands\n"
                   "  --version   the version\n"
                   "\n"
                   "Exit status: 0 no faults (with or without warnings), or with --host every\n"
                   "entry present; 1 faults found, or some entries missing (or forwarded to\n"
                   "another module, or damaged); 2 no file to check (missing, a folder, not a\n"
                   "regular file, in use, unreadable), a module that is not the host's TALMOR\n"
                   "module (not a readable 32-bit Windows DLL, one Windows does not load, a\n"
                   "module of another name or one that exports nothing), or bad usage; 3 the\n"
                   "checker itself failed (out of memory, or its output could not be written):\n"
                   "no verdict.\n";
  return text;
}

enum class Mode { File, Host };
enum class Form { Table, Wide, Csv, Json };

using check_input::Arg;

// What the command line asks for.
struct Command {
  Mode mode = Mode::File;
  Form form = Form::Table;
  const char* formOption = nullptr;  // as given
  Arg path;
  bool pathGiven = false;
  bool standardInput() const { return mode == Mode::File && path.text == "-"; }
  // The file as messages name it.
  std::string name() const { return standardInput() ? "standard input" : path.text; }
  bool table() const { return form == Form::Table || form == Form::Wide; }
};

// Standard output and standard error, as text goes to them (main makes them).
check_text::Stream* outStream = nullptr;
check_text::Stream* errStream = nullptr;

// A failure of the checker itself, not of the file it checks.
struct Failure {
  std::string message;
};

[[noreturn]] void cannotWrite(int code) {
  throw Failure{"cannot write the output" + (code ? std::string(": ") + std::strerror(code) : std::string())};
}

// The text goes to standard output whole, or the checker has failed: a text
// that did not reach its reader is no verdict, and no success.
void toOutput(const std::string& text) {
  errno = 0;
  const bool written = outStream->write(text);
  if (!written || !outStream->finish() || std::fflush(stdout) != 0) cannotWrite(errno);
}

void say(const std::string& text) { errStream->write("merdal-check: " + text + "\n"); }

int badUsage(const std::string& text) {
  say(text + "\n(merdal-check --help lists the options)");
  return kNoFile;
}

// Whether an argument asks for the help: --help or -h, and on Windows /? as
// its programs take it.
bool isHelp(const std::string& a) {
#ifdef _WIN32
  if (a == "/?") return true;
#endif
  return a == "--help" || a == "-h";
}

// The command line read; an exit status when it is answered already (the
// help, the version, bad usage). The help and the version stand anywhere,
// in either mode, and win over anything else given with them.
std::optional<int> parse(const std::vector<Arg>& args, Command& c) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (isHelp(args[i].text)) {
      toOutput(usage());
      return kValid;
    }
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].text == "--version") {
      toOutput(std::string("merdal-check ") + MERDAL_VERSION + "\n");
      return kValid;
    }
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i].text;
    struct Option {
      const char* text;
      Form form;
    };
    static constexpr Option kForms[] = {{"--wide", Form::Wide}, {"--csv", Form::Csv}, {"--json", Form::Json}};
    bool isForm = false;
    for (const Option& o : kForms) {
      if (a != o.text) continue;
      isForm = true;
      if (c.formOption && c.form != o.form)
        return badUsage(std::string(c.formOption) + " and " + a + " cannot be given together");
      c.form = o.form;
      c.formOption = o.text;
    }
    if (isForm) continue;
    if (a == "--host") {
      c.mode = Mode::Host;
    } else if (a.size() > 1 && a[0] == '-') {
      return badUsage("unknown option " + a);
    } else if (c.pathGiven) {
      return badUsage("one file at a time (" + c.path.text + " and " + a + " given)");
    } else {
      c.path = args[i];
      c.pathGiven = true;
    }
  }
  if (c.mode == Mode::Host) {
    if (c.form == Form::Wide) return badUsage("--wide and --host cannot be given together");
    if (!c.pathGiven) return badUsage("--host needs the module's file (TALMOR.DLL)");
    if (c.path.text == "-") return badUsage("--host reads a module's file, not standard input");
  } else if (!c.pathGiven) {
    c.path.text = "DOWODY.TXT";
#ifdef _WIN32
    c.path.wide = L"DOWODY.TXT";
#endif
  }
  return std::nullopt;
}

// Closes a file of its own (not standard input) when it goes.
struct Opened {
  std::FILE* file = nullptr;
  bool own = true;
  ~Opened() {
    if (file && own) std::fclose(file);
  }
};

// The end of a report, in both modes: what is left of its view in `out`,
// then its verdict where it goes (`summary`: the verdict's line of counts;
// both with their line ends). A table that a person does not read as it comes (a file, a pipe)
// keeps its reasons: the verdict follows it on standard output, after a
// blank line (none after a view of no line), and standard error, if it is a
// console, gets the summary once more. Whether the table is read so is
// standard output's to say, whatever standard error is. A table in a
// console, and CSV or JSON (whose rows hold their own), leave the verdict to
// standard error.
void endReport(const Command& c, dowody::Output& out, bool emptyView, const std::string& verdict,
               const std::string& summary) {
  const bool withView = c.table() && !outStream->console();
  if (withView) out.text() += (emptyView ? "" : "\n") + verdict;
  errno = 0;
  if (!out.flush() || !outStream->finish() || std::fflush(stdout) != 0) cannotWrite(errno);
  if (!withView)
    errStream->write(verdict);
  else if (errStream->console())
    errStream->write(summary);
}

int checkFile(const Command& c) {
  Opened in;
  std::string why;
  if (c.standardInput() && !c.table()) {
    in.file = stdin;
    in.own = false;
  } else if (c.standardInput()) {
    bool readFailed = false;
    in.file = check_input::copyOfStandardInput(why, readFailed);
    if (!in.file && !readFailed) throw Failure{why};
  } else {
    in.file = check_input::openRegular(c.path, why);
  }
  if (!in.file) {
    say(why);
    return kNoFile;
  }
  if (c.table() && !outStream->forAPerson()) cannotWrite(errno);
  dowody::Output out(*outStream);
  const dowody_report::Form form = c.form == Form::Wide   ? dowody_report::Form::Wide
                                   : c.form == Form::Csv  ? dowody_report::Form::Csv
                                   : c.form == Form::Json ? dowody_report::Form::Json
                                                          : dowody_report::Form::Table;
  const dowody_report::Outcome o = dowody_report::report(in.file, c.name(), form, out);
  if (!o.unread.empty()) {
    say(o.unread);
    return kNoFile;
  }
  endReport(c, out, o.tally.lines == 0, o.verdict, o.summary);
  return o.sound() ? kValid : kFaults;
}

int checkHost(const Command& c) {
  Opened in;
  std::string why;
  in.file = check_input::openRegular(c.path, why);
  if (!in.file) {
    say(why);
    return kNoFile;
  }
  const host_check::Form form = c.form == Form::Csv    ? host_check::Form::Csv
                                : c.form == Form::Json ? host_check::Form::Json
                                                       : host_check::Form::Table;
#ifdef _WIN32
  forward_search::Search forwards(c.path.wide);  // the modules its forwards name, as the loader finds them
  const host_check::Outcome o = host_check::check(in.file, c.path.text, form, &forwards);
#else
  const host_check::Outcome o = host_check::check(in.file, c.path.text, form);
#endif
  if (!o.refusal.empty()) {
    say(o.refusal);
    return o.status;
  }
  if (form == host_check::Form::Table && !outStream->forAPerson()) cannotWrite(errno);
  dowody::Output out(*outStream);
  out.text() += o.list;
  endReport(c, out, false, o.verdict, o.summary);
  return o.status;
}

int run(const std::vector<Arg>& args) {
  Command c;
  if (const std::optional<int> answered = parse(args, c)) return *answered;
  return c.mode == Mode::Host ? checkHost(c) : checkFile(c);
}

// A failure of the checker is never a verdict on the file: its own message
// and status.
int guarded(const std::vector<Arg>& args) {
  try {
    return run(args);
  } catch (const Failure& f) {
    say(f.message + "; no verdict");
  } catch (const std::bad_alloc&) {
    say("out of memory; no verdict");
  } catch (const std::exception& e) {
    say(std::string("failed: ") + e.what() + "; no verdict");
  }
  return kFailed;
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
  const int status = guarded(args);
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
  const int status = guarded(args);
  err.finish();
  return status;
}
#endif
