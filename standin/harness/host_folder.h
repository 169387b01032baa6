// The host's folder of merdal-host and merdal-terminal. A folder they make is
// marked as theirs (a mark file in it, which also lists the files they made in
// its outbox/); what the host keeps between runs is cleared only in a marked
// folder, and a folder not theirs that already holds such files is used only
// when the user says so. No file they did not make is deleted or written
// over, nothing is written, removed or cleared through a link, and nothing is
// removed before every input is checked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harness {

// The mark of a host's folder made by merdal-host or merdal-terminal.
inline constexpr const char* kFolderMark = ".merdal-host-folder";

// What the host keeps between runs, as found in `folder`: "merdal.ini",
// "DOWODY.TXT", and "outbox/NAME" for every file in outbox/. Folders of those
// names are not counted: the host neither writes over them nor clears them.
// Links are not counted either (hostLinks() names them).
std::vector<std::string> hostFiles(const std::filesystem::path& folder);

// The names the host writes, removes or clears in `folder` that are links
// (the mark, merdal.ini, DOWODY.TXT, outbox, outbox/DOWODY.TXT), dangling
// ones included: a folder holding any of them is not used.
std::vector<std::string> hostLinks(const std::filesystem::path& folder);

struct HostFolder {
  enum class Result {
    Ready,
    BadFolder,  // not to be used as it is given: nothing done (a bad option)
    CannotUse,  // the system refused: it cannot be made or worked in
  };
  Result result = Result::Ready;
  std::string error;                 // for BadFolder and CannotUse
  bool made = false;                 // it did not exist and was made, with its mark
  bool marked = false;               // it carries the mark (now)
  std::vector<std::string> cleared;  // the host's files removed from it
};

// Whether `folder` can be prepared as below, changing nothing; the result
// says why not. An input check of its own, for a caller that has more to
// check before anything is changed.
HostFolder checkHostFolder(const std::string& folder, bool clear, bool keep, const char* program);

// Prepares `folder` as the host's folder, without entering it. A folder that
// does not exist is made, with its mark, when its parent exists. A marked
// folder is cleared of the host's files when `clear` is set: merdal.ini,
// DOWODY.TXT and the files of outbox/ its mark lists, all or none (each is
// checked first). A folder without the mark is used as it is with `keep`;
// else it is refused when it holds any of the host's files, and is marked
// when it holds none. A folder with a link at a name the host uses is
// refused, naming it. `program` names the program in messages.
HostFolder prepareHostFolder(const std::string& folder, bool clear, bool keep, const char* program);

// Adds `name` (a path within the folder, such as "outbox/001-DOWODY.TXT") to
// the files the mark of `folder` lists as made by the host, so that a later
// run clears it. Nothing in a folder without the mark; false with the reason
// when the mark cannot be written.
bool recordMade(const std::filesystem::path& folder, const std::string& name, std::string& error);

}  // namespace harness
