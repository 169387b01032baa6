// The host's folder of merdal-host and merdal-terminal. A folder they make is
// marked as theirs (a mark file in it, which also lists the files they made in
// its outbox/, each with the identity it had when made); what the host keeps
// between runs is cleared only in a marked folder, and a folder not theirs
// that already holds such files is used only when the user says so. No file
// they did not make is deleted or written over, nothing is written, removed or
// cleared through a link, and nothing is removed before every input is
// checked.
//
// The folder is taken once: opened without following a link, and from then on
// worked in through that handle (its files looked up, cleared and its mark
// written relative to it, and the current directory made the folder the
// handle holds), so that a link swapped in at its name, or at outbox/, while a
// run is being set up leads nowhere. A file of the outbox is cleared only when
// it is still the very file the mark recorded, not merely one of its name.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace harness {

// The mark of a host's folder made by merdal-host or merdal-terminal.
inline constexpr const char* kFolderMark = ".merdal-host-folder";

// The folder as it was taken (opened), held until the last copy of the
// HostFolder that took it goes.
class TakenFolder;

struct HostFolder {
  enum class Result {
    Ready,
    BadFolder,  // not to be used as it is given: nothing done (a bad option)
    CannotUse,  // the system refused: it cannot be made or worked in
  };
  // What the folder was when it was taken.
  enum class Found {
    Nothing,  // no folder of that name: it is made, with its mark
    Marked,   // one of merdal-host's or merdal-terminal's own
    Unused,   // without the mark, and holding none of the host's files
    Users,    // without the mark, holding the host's files (used with --keep-state)
  };
  Result result = Result::Ready;
  std::string error;  // for BadFolder and CannotUse
  Found found = Found::Nothing;
  bool made = false;                 // it did not exist and was made, with its mark
  bool marked = false;               // it carries the mark (now)
  std::vector<std::string> cleared;  // the host's files removed from it
  std::shared_ptr<TakenFolder> taken;
};

// Takes `folder` and checks whether it can be prepared as below, changing
// nothing; the result says why not. An input check of its own, for a caller
// that has more to check before anything is changed: the folder stays taken
// in the result, for prepareHostFolder(HostFolder&) to go on with.
HostFolder checkHostFolder(const std::string& folder, bool clear, bool keep, const char* program);

// Prepares the folder `checked` took as the host's folder, without entering
// it, once it is confirmed that its name still leads to the folder taken. A
// folder that did not exist is made, with its mark, when its parent exists. A
// marked folder is cleared of the host's files when `clear` was set:
// merdal.ini, DOWODY.TXT and the files of outbox/ its mark lists that are
// still the files it recorded, all or none (each is checked first). A folder
// without the mark is used as it is with `keep`; else it is refused when it
// holds any of the host's files, and is marked when it holds none. A folder
// with a link at a name the host uses is refused, naming it. `program` names
// the program in messages.
void prepareHostFolder(HostFolder& checked);
HostFolder prepareHostFolder(const std::string& folder, bool clear, bool keep, const char* program);

// Makes the prepared folder the current directory: the very folder taken, not
// whatever its name leads to now. False with the reason. With `keepRecords`
// (a long session's), what recordMade(".") records from then on is kept and
// added to the mark a few KiB at a time, the rest by flushRecords() or when
// the last copy of `prepared` goes: a run cut short leaves its last copies
// unlisted (not cleared later, never a file of the user's cleared).
bool enterHostFolder(const HostFolder& prepared, std::string& error, bool keepRecords = false);

// Adds what is kept of the records of the folder `entered` to its mark. False
// with the reason when the mark cannot be written.
bool flushRecords(const HostFolder& entered, std::string& error);

// Adds `name` (a path within the folder, such as "outbox/001-DOWODY.TXT" or
// "outbox/1000-1999/1000-DOWODY.TXT") to
// the files the mark of `folder` lists as made by the host, with the identity
// of the file there now (a link is not recorded), so that a later run clears
// it while it is that file. The mark is appended to, not read. Nothing in a
// folder without the mark; false with the reason when the mark cannot be
// written.
bool recordMade(const std::filesystem::path& folder, const std::string& name, std::string& error);

// The same for the file `made` has open (one just made and written under
// `name`, its bytes all written: it is flushed here), its identity taken from
// the open file rather than looked up by name. A file changed after it is
// recorded is no longer the one recorded, and is left by the clearing.
bool recordMade(const std::filesystem::path& folder, const std::string& name, std::FILE* made, std::string& error);

// Where the runner keeps its `number`th copy (from 1) of a delivered file
// `name`, as a path within outbox/: the first 999 right in it
// (001-DOWODY.TXT, ...), each later thousand in a folder of its own
// (1000-1999/1000-DOWODY.TXT, ...). Under Wine a name not in a folder is found
// missing only by reading the whole folder, so a folder that grew with the
// session would make each copy cost more than the last.
std::string keptCopyName(unsigned number, const std::string& name);

// Whether `name`, right in outbox/, is a folder keptCopyName() names
// ("1000-1999", "2000-2999", ...).
bool isKeptFolder(const std::string& name);

// A name or a path as messages show it: control characters (a line break in a
// file's name, say) written as \n, \r, \t or \xNN, so that a message stays one
// line and shows what the name holds.
std::string shownName(const std::string& name);

// For the tests: when set, called as each of the outbox's files is cleared,
// with its name in outbox/, between the check that it is the file recorded
// and its removal.
extern void (*beforeClearingForTests)(const std::string& name);

}  // namespace harness
