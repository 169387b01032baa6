#include "check/host_module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

#include "support/csv.h"
#include "support/utf8.h"

namespace host_check {
namespace {

// The host's core module: forwards to it are followed inside the file.
constexpr const char* kCoreModule = "TALMOR";

constexpr const char* kBox = "the box \"POWAŻNY BŁĄD WTYCZKI\"";

// When merdal first calls the entry, in one word or a few, the same in the
// table, the CSV and the JSON.
const char* stepName(host::FirstCall at) {
  switch (at) {
    case host::FirstCall::Load: return "load";
    case host::FirstCall::Connect: return "connect";
    case host::FirstCall::Start: return "start";
    case host::FirstCall::Notice: return "notice";
    case host::FirstCall::StartRefused: return "start refused";
    case host::FirstCall::Command: return "any command";
    case host::FirstCall::Export: return "export";
    case host::FirstCall::HostCalls: return "host calls";
    case host::FirstCall::HostDeletes: return "host deletes";
    case host::FirstCall::BoxOnly: return "in the box";
  }
  return "";
}

// The note of an entry of the export whose lack is its own, "" for the
// others.
std::string ownLack(host::Lack lack, const std::string& box, const std::string& exportCommand) {
  // After Ignore the export goes on with the entry's zero and the host takes
  // the file; Abort ends the export there, as for every entry of the export.
  const auto wrongData = [&](const std::string& what) {
    return box + " at the first " + exportCommand +
           " that calls it; Ignore: the export goes on, and the host takes the file to send it, reported as "
           "\"Dokument został zapisany\", though " +
           what + "; Abort: the export ends there, nothing sent, and every later one at the same call, without a box";
  };
  const std::string keys = box + " at the first INS or Ctrl+INS in the list of documents (dialog 1002) of an export";
  const std::string quietEnd =
      "when it is closed (F12 or Esc) the export ends without a message, nothing sent; and so every later "
      "export, without a box";
  switch (lack) {
    case host::Lack::AsFirstCall: return "";
    case host::Lack::Outcome:
      return box + " at the first " + exportCommand +
             " that shows a message: in one that goes well, once the host took the file (DeliverFile), "
             "in place of \"Dokument został zapisany\"; after Ignore or Abort no export shows its outcome "
             "or its errors: when DOWODY.TXT is gone from the host's current folder the file was "
             "delivered (do not send it again), when it stays it was not";
    case host::Lack::RowOfKey:
      return keys +
             ", where merdal reads the list's current row through it; after Ignore or Abort the dialog "
             "stays open, INS and Ctrl+INS mark nothing, and " +
             quietEnd;
    case host::Lack::Redraw:
      return keys +
             ", where merdal redraws the list through it after a mark; Ignore: the keys mark, but the "
             "list is not redrawn, so the marks and the moved cursor do not show, and F12 sends the "
             "documents marked; Abort: the dialog stays open, nothing redrawn, and " +
             quietEnd;
    case host::Lack::NoItems:
      return wrongData("it holds no item: they are sought in register 0, not in the documents' own item register");
    case host::Lack::NothingWritten: return wrongData("no line was written into it: it is empty");
    case host::Lack::ZeroPrices: return wrongData("every price in it is 0.00");
    case host::Lack::ZeroNetPrices:
      return wrongData("every item of a document with net prices has the price 0.00 in it (its gross amount "
                       "never worked out)");
    case host::Lack::ZeroDates: return wrongData("every date in it is 00000000");
    case host::Lack::NoVatRate:
      return wrongData("the VAT field of every item at a rate is empty in it (ZW, OP and NP are written)");
    case host::Lack::NoPeriod:
      return wrongData("the period of the options had no effect: dialog 1002 listed the documents of every "
                       "date, and those marked are in it");
  }
  return "";
}

// What the user of a host that lacks the entry meets.
std::string whenMissing(const host::EntryUse& use) {
  const std::string box = kBox;
  const std::string exportCommand = "export (Ctrl+1 in register 805 or 811)";
  const std::string hostException = "the host meets an exception of its own (0xC06D007F, through its translator)";
  const std::string refused = use.inRefusalReport
                                  ? "; in a host merdal refuses, the box comes in place of its \"STOP!!!\" report"
                                  : "";
  switch (use.at) {
    case host::FirstCall::Load: return "Windows does not load merdal.dll at all (its one import at load)";
    case host::FirstCall::Connect:
      return box + " as the host connects merdal; after Ignore or Abort merdal refuses the host "
                   "(\"STOP!!!\"): no Ctrl+1";
    case host::FirstCall::Start:
      return box + " as merdal starts, which it does all the same; Ignore: the options are never loaded or "
                   "stored (dialog 1003 opens empty at every Ctrl+1) and the installation notice comes at every "
                   "start; Abort: no notice, and every later Ctrl+1 ends with no dialog, no message and no box";
    case host::FirstCall::Notice:
      return "only while the installation notice is due (\"Pytaj\" in merdal.ini 0 or missing): " + box +
             " as merdal starts, which it does all the same; after Ignore or Abort no notice is shown and "
             "none confirmed, so the box comes at every start";
    case host::FirstCall::StartRefused:
      return "only when merdal cannot hook the register and so refuses to start: " + box +
             " in place of \"Program wymaga nowszej wtyczki!\"";
    case host::FirstCall::Command:
      if (use.givesBack)
        return box + " at the end of the first register command of any kind, once it was handed on (merdal "
                     "makes and destroys its export object at every command); after Ignore or Abort merdal "
                     "goes on, the host's part of the object never destroyed";
      return box + " at the first register command of any kind, before it is handed on (merdal makes its "
                   "export object at every command); Ignore: merdal goes on; Abort: that command and every "
                   "later one are only handed on, so every Ctrl+1 does nothing, silently";
    case host::FirstCall::Export:
      if (use.givesBack)
        return box + " at the first " + exportCommand +
               " that calls it, as merdal gives back what it had of the host; after Ignore or Abort the host "
               "keeps it (a block or a callback not given back) and merdal goes on";
      if (const std::string own = ownLack(use.lack, box, exportCommand); !own.empty()) return own + refused;
      return box + " at the first " + exportCommand +
             " that calls it; Ignore: a fallback that does nothing and returns zero (the export goes on or "
             "stops as on a failure of the host), Abort: the export ends there, and every later one at the "
             "same call, without a box" +
             refused;
    case host::FirstCall::HostCalls:
      if (use.kind == host::EntryKind::HostSlot)
        return box +
               " when the host first calls it on merdal's export object (in dialog 1002); after Ignore "
               "as after Abort " +
               hostException + " at every call: merdal has no fallback for the host's own operation";
      return box +
             " when the host first calls it through merdal, in dialog 1002 of an export; Ignore: the "
             "dialog gets nothing from it (no rows listed, or no key handled: nothing to mark); Abort: " +
             hostException + " in that and every later dialog 1002";
    case host::FirstCall::HostDeletes:
      return "only when the host deletes merdal's export object through its table (merdal destroys the "
             "object itself after every command, without it): " +
             box + " then; after Ignore or Abort the object's storage stays with the host";
    case host::FirstCall::BoxOnly:
      return "no box of its own: merdal uses it only for the texts of " + box +
             ", which a host without it shows unconverted (its Polish letters wrong)";
  }
  return "";
}

// A text from the module: printable ASCII as it is, a backslash doubled,
// every other byte as \xNN.
std::string shownBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

const char* stateName(pe::State state) {
  switch (state) {
    case pe::State::Present: return "present";
    case pe::State::Missing: return "missing";
    case pe::State::Forwarded: return "forwarded";
    case pe::State::Broken: return "damaged";
  }
  return "";
}

// The state's detail: where it is forwarded, or what is damaged, and where
// a forward to another module was followed.
std::string detail(const pe::Lookup& l) {
  std::string d;
  const auto add = [&](const std::string& part) {
    if (!part.empty()) d += (d.empty() ? "" : ": ") + part;
  };
  if (l.forwards && (l.state != pe::State::Broken || !l.where.empty())) add("forwarded to " + shownBytes(l.forwarder));
  if (l.state == pe::State::Broken) add(l.why);
  add(l.where);
  return d;
}

std::string consequence(const EntryReport& e) {
  switch (e.lookup.state) {
    case pe::State::Present: return "";
    case pe::State::Missing: return whenMissing(*e.use);
    case pe::State::Forwarded: return "present only if that module has it; if not: " + whenMissing(*e.use);
    case pe::State::Broken: return "the module is damaged: a call of this entry may crash the host";
  }
  return "";
}

// The table's note on an entry: its state's detail and what its lack means,
// in the words of the CSV's two fields; empty when there is nothing to say.
std::string note(const EntryReport& e) {
  const std::string d = detail(e.lookup), c = consequence(e);
  if (d.empty() || c.empty()) return d + c;
  return d + "; " + c;
}

std::size_t width(const std::string& text) { return utf8::characters(text); }

void pad(std::string& out, const std::string& text, std::size_t to, bool right) {
  const std::string blanks(to - std::min(to, width(text)), ' ');
  out += right ? blanks + text : text + blanks;
}

// The table's lines end before this column, for an 80-column console (which
// would wrap a line of 80 at its last column).
constexpr std::size_t kTableWidth = 79;

// `text` in lines of at most `room` characters after `indent` blanks (the
// first line after `first` instead), broken at blanks; a word longer than a
// line is broken where the line ends.
void wrap(std::string& out, const std::string& first, std::size_t indent, std::string_view text, std::size_t room) {
  out += first;
  std::size_t used = 0;
  const auto newLine = [&] {
    out += '\n';
    out.append(indent, ' ');
    used = 0;
  };
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (word.empty()) continue;
    const std::size_t w = utf8::characters(word);
    if (used != 0 && used + 1 + w > room) newLine();
    if (used != 0) {
      out += ' ';
      ++used;
    }
    // A character is its first byte and the continuation bytes after it.
    for (std::size_t i = 0; i < word.size();) {
      if (used == room) newLine();
      std::size_t next = i + 1;
      while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) ++next;
      out.append(word.substr(i, next - i));
      ++used;
      i = next;
    }
  }
  out += '\n';
}

// Texts here are UTF-8 of the program's own, or module bytes already shown.
std::string jsonText(std::string_view text) {
  std::string out;
  utf8::appendJsonText(out, text);
  return out;
}

bool seekTo(std::FILE* f, std::uint64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), whence) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t position(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<std::int64_t>(ftello(f));
#endif
}

}  // namespace

Report examine(const pe::ExportTable& module, pe::Resolver* forwards) {
  Report r;
  r.exportName = module.exportName();
  for (const host::EntryUse& use : host::kEntryUses) {
    EntryReport e{&use, module.byOrdinal(use.ordinal, forwards)};
    switch (e.lookup.state) {
      case pe::State::Present: ++r.present; break;
      case pe::State::Missing: ++r.missing; break;
      case pe::State::Forwarded: ++r.forwarded; break;
      case pe::State::Broken: ++r.damaged; break;
    }
    r.entries.push_back(e);
  }
  return r;
}

std::string unreadableText(const pe::ExportTable& module, std::uint64_t fileSize) {
  char text[160];
  switch (module.unreadable()) {
    case pe::Unreadable::None: return "";
    case pe::Unreadable::NotWindowsModule: return "not a Windows module (no MZ header)";
    case pe::Unreadable::Truncated:
      std::snprintf(text, sizeof text, "truncated: its headers and sections need %llu bytes, the file has %llu",
                    static_cast<unsigned long long>(module.detail()), static_cast<unsigned long long>(fileSize));
      return text;
    case pe::Unreadable::NotPe: return "not a PE module (an MZ file without a PE header of a known form)";
    case pe::Unreadable::Module64:
      return "a 64-bit module (PE32+); the host and merdal are 32-bit: check the host's 32-bit TALMOR.DLL";
    case pe::Unreadable::NotX86:
      std::snprintf(text, sizeof text, "a module for another processor (machine 0x%04llX), not for 32-bit x86",
                    static_cast<unsigned long long>(module.detail()));
      return text;
    case pe::Unreadable::NotDll: return "a program, not a DLL (the DLL flag of its file header is clear)";
    case pe::Unreadable::TooManySections:
      std::snprintf(text, sizeof text, "not a module Windows loads: %llu sections, Windows takes at most %u",
                    static_cast<unsigned long long>(module.detail()), pe::kMostSections);
      return text;
    case pe::Unreadable::SectionOutsideImage:
      std::snprintf(text, sizeof text, "not a module Windows loads: its section %llu reaches past the image's size",
                    static_cast<unsigned long long>(module.detail()));
      return text;
    case pe::Unreadable::BadExportTable: return "damaged: its export table lies outside the module's bytes";
    case pe::Unreadable::Damaged: return "damaged: " + module.damage();
  }
  return "";
}

std::string notTheCore(const pe::ExportTable& module) {
  if (!module.hasExports() || module.functionCount() == 0) return "it exports nothing";
  const std::string& name = module.exportName();
  if (name.empty()) return "its export table gives it no name";
  static constexpr char kName[] = "talmor.dll";
  bool same = name.size() == sizeof kName - 1;
  for (std::size_t i = 0; same && i < name.size(); ++i) {
    const char c = name[i];
    same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == kName[i];
  }
  return same ? "" : "it names itself " + shownBytes(name);
}

std::string table(const Report& r) {
  // A short line an entry, and under the table each distinct note once, by
  // its number: most entries that are missing share one.
  const char* const heads[] = {"ordinal", "entry", "state", "first call", "note"};
  constexpr std::size_t kColumns = std::size(heads);
  std::vector<std::string> notes;
  std::vector<std::vector<std::string>> rows;
  std::size_t widths[kColumns];
  for (std::size_t c = 0; c < kColumns; ++c) widths[c] = width(heads[c]);
  for (const EntryReport& e : r.entries) {
    std::string number;
    if (const std::string n = note(e); !n.empty()) {
      const auto it = std::find(notes.begin(), notes.end(), n);
      number = std::to_string(it - notes.begin() + 1);
      if (it == notes.end()) notes.push_back(n);
    }
    rows.push_back(
        {std::to_string(e.use->ordinal), e.use->name, stateName(e.lookup.state), stepName(e.use->at), number});
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], width(rows.back()[c]));
  }
  std::string out;
  const auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c) out += "│";
      pad(out, cells[c], widths[c], c == 0 || c == kColumns - 1);
    }
    out.erase(out.find_last_not_of(' ') + 1);
    out += '\n';
  };
  line({heads[0], heads[1], heads[2], heads[3], heads[4]});
  for (std::size_t c = 0; c < kColumns; ++c) {
    if (c) out += "┼";
    for (std::size_t i = 0; i < widths[c]; ++i) out += "─";
  }
  out += '\n';
  for (const auto& row : rows) line(row);

  if (!notes.empty()) out += '\n';
  const std::size_t numberWidth = std::to_string(notes.size()).size() + 1;  // "12."
  for (std::size_t i = 0; i < notes.size(); ++i) {
    std::string first;
    pad(first, std::to_string(i + 1) + ".", numberWidth, true);
    first += ' ';
    wrap(out, first, numberWidth + 1, notes[i], kTableWidth - numberWidth - 1);
  }
  return out;
}

std::string csv(const Report& r) {
  std::string out = "ordinal,entry,state,detail,first call,if missing\r\n";
  for (const EntryReport& e : r.entries) {
    out += std::to_string(e.use->ordinal) + ',' + e.use->name + ',' + stateName(e.lookup.state) + ',' +
           csv::cell(detail(e.lookup)) + ',' + stepName(e.use->at) + ',' + csv::cell(consequence(e)) + "\r\n";
  }
  return out;
}

std::string json(const Report& r, const std::string& path) {
  std::string out = "{\"file\": " + jsonText(path) + ", \"module\": " + jsonText(shownBytes(r.exportName)) +
                    ", \"complete\": " + (r.complete() ? "true" : "false") +
                    ", \"present\": " + std::to_string(r.present) + ", \"missing\": " + std::to_string(r.missing) +
                    ", \"forwarded\": " + std::to_string(r.forwarded) + ", \"damaged\": " + std::to_string(r.damaged) +
                    ",\n \"entries\": [";
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    const EntryReport& e = r.entries[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"ordinal\": " + std::to_string(e.use->ordinal) + ", \"entry\": " + jsonText(e.use->name) +
           ", \"state\": " + jsonText(stateName(e.lookup.state)) + ", \"detail\": " + jsonText(detail(e.lookup)) +
           ", \"firstCall\": " + jsonText(stepName(e.use->at)) + ", \"ifMissing\": " + jsonText(consequence(e)) + "}";
  }
  out += r.entries.empty() ? "]}\n" : "\n ]}\n";
  return out;
}

namespace {

// Entries named in the summary, of each state: more are counted.
constexpr std::size_t kNamedInSummary = 8;
constexpr char kJoined = '\x01';

// Whether the user meets the lack of an entry in the plug-in's ordinary work
// (at load, connect, start, a command, the export, in its dialog), not only
// where merdal does not work anyway or the host does what merdal never asks.
bool metInOrdinaryWork(host::FirstCall at) {
  return at != host::FirstCall::StartRefused && at != host::FirstCall::HostDeletes && at != host::FirstCall::BoxOnly;
}

bool wrongData(host::Lack lack) {
  return lack != host::Lack::AsFirstCall && lack != host::Lack::Outcome && lack != host::Lack::RowOfKey &&
         lack != host::Lack::Redraw;
}

// Why merdal is not to be installed beside a host that lacks the entry, the
// first one met of those it lacks deciding.
std::string whyNot(const EntryReport& first, bool wrongDataAfterIgnore) {
  const std::string box = "the box \"POWAŻNY BŁĄD WTYCZKI\"";
  switch (first.use->at) {
    case host::FirstCall::Load: return "Windows would not load merdal.dll";
    case host::FirstCall::Connect: return "merdal would refuse the host at every start (\"STOP!!!\")";
    case host::FirstCall::Start: return box + " would come as merdal starts, and merdal.ini would not be used";
    case host::FirstCall::Notice:
      return box + " would come at every start, the installation notice never shown to be confirmed";
    case host::FirstCall::Command: return box + " would come at the first register command, and Ctrl+1 would fail";
    case host::FirstCall::HostCalls: return box + " would come in the list of documents, where nothing could be sent";
    default: break;
  }
  return box + " would come at Ctrl+1, and the export would not do all it should (the notes tell what)" +
         (wrongDataAfterIgnore ? "; after Ignore the file sent could hold wrong data" : "");
}

}  // namespace

std::string summary(const Report& r, const std::string& path) {
  const std::string all = std::to_string(r.entries.size());
  if (r.complete()) return path + ": all " + all + " entries merdal calls are present";
  std::string out = path + ": of the " + all + " entries merdal calls, " + std::to_string(r.present) + " present";
  if (r.missing) out += ", " + std::to_string(r.missing) + " missing";
  if (r.forwarded) out += ", " + std::to_string(r.forwarded) + " forwarded to another module (not checked)";
  if (r.damaged) out += ", " + std::to_string(r.damaged) + " damaged";
  out += '\n';

  // The entries of each state, those met first first (the order of
  // FirstCall), as many as a few lines hold.
  std::vector<const EntryReport*> absent;
  for (const EntryReport& e : r.entries)
    if (e.lookup.state != pe::State::Present) absent.push_back(&e);
  std::stable_sort(absent.begin(), absent.end(),
                   [](const EntryReport* a, const EntryReport* b) { return a->use->at < b->use->at; });
  for (const pe::State state : {pe::State::Missing, pe::State::Forwarded, pe::State::Broken}) {
    std::string names;
    std::size_t count = 0;
    for (const EntryReport* e : absent) {
      if (e->lookup.state != state) continue;
      if (++count > kNamedInSummary) continue;
      // An entry's number and name stay on one line: joined by a mark that
      // the lines are not broken at, a blank once they are made.
      names += (count > 1 ? ", " : "") + std::to_string(e->use->ordinal) + kJoined + e->use->name;
    }
    if (count == 0) continue;
    if (count > kNamedInSummary) names += " and " + std::to_string(count - kNamedInSummary) + " more (see the list)";
    const std::string head = std::string("  ") + stateName(state) + ": ";
    const std::size_t from = out.size();
    wrap(out, head, head.size(), names, kTableWidth - head.size());
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), kJoined, ' ');
  }

  // What to do: the worst of what the user would meet decides.
  const EntryReport* firstMissing = nullptr;
  bool wrongDataAfterIgnore = false;
  for (const EntryReport* e : absent) {
    if (e->lookup.state != pe::State::Missing || !metInOrdinaryWork(e->use->at)) continue;
    if (!firstMissing) firstMissing = e;
    wrongDataAfterIgnore = wrongDataAfterIgnore || wrongData(e->use->lack);
  }
  const std::string other = "Install the merdal release for this version of the program, or update the program; "
                            "give merdal's supplier the list (--csv).";
  std::string advice;
  if (r.damaged) {
    advice = "Do not install merdal: the module is damaged, and a call of a damaged entry may crash the host. "
             "Install the program anew and check its TALMOR.DLL again.";
  } else if (firstMissing) {
    advice = "Do not install merdal beside this host: " + whyNot(*firstMissing, wrongDataAfterIgnore) + ". " + other;
  } else if (r.forwarded) {
    advice = "Install merdal only if the modules named in the list export what is forwarded to them: merdal-check "
             "reads no other module; for each they lack, the note says what the user meets.";
  } else {
    advice = "merdal can be installed: the user meets the lack of these only where merdal does not work anyway, "
             "where the host deletes merdal's object itself, or in the letters of another missing entry's box "
             "(the notes tell which).";
  }
  wrap(out, "", 0, advice, kTableWidth);
  out.pop_back();  // the line's end is the caller's
  return out;
}

Outcome check(std::FILE* f, const std::string& path, Form form, pe::Resolver* forwards) {
  Outcome o;
  const auto fail = [&](const std::string& text) {
    o.refusal = text;
    return o;
  };
  const std::int64_t end = seekTo(f, 0, SEEK_END) ? position(f) : -1;
  if (end < 0) return fail("cannot read " + path + ": " + std::strerror(errno));

  const pe::FileSource source(f, static_cast<std::uint64_t>(end));
  const pe::ExportTable module(source, kCoreModule);
  if (source.failed()) return fail("cannot read " + path + ": " + std::strerror(errno));
  if (module.unreadable() != pe::Unreadable::None) return fail(path + " is " + unreadableText(module, source.size()));
  const std::string other = notTheCore(module);
  if (!other.empty()) return fail(path + " is not the host's TALMOR module (" + other + ")");
  const Report report = examine(module, forwards);
  if (source.failed()) return fail("cannot read " + path + ": " + std::strerror(errno));

  switch (form) {
    case Form::Table: o.list = table(report); break;
    case Form::Csv: o.list = csv(report); break;
    case Form::Json: o.list = json(report, path); break;
  }
  o.verdict = summary(report, path) + "\n";
  o.summary = o.verdict.substr(0, o.verdict.find('\n') + 1);
  o.status = report.complete() ? kAllPresent : kSomeMissing;
  return o;
}

}  // namespace host_check
