// The host's folder of merdal-host and merdal-terminal. A folder they make is
// marked as theirs (a mark file in it); what the host keeps between runs is
// cleared only in a marked folder, and a folder not theirs that already holds
// such files is used only when the user says so. No file they did not make is
// deleted or written over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harness {

// The mark of a host's folder made by merdal-host or merdal-terminal.
inline constexpr const char* kFolderMark = ".merdal-host-folder";

// What the host keeps between runs, as found in `folder`: "merdal.ini",
// "DOWODY.TXT", and "outbox/NAME" for every file in outbox/ ("outbox" when it
// is a link). Folders of those names are not counted: the host neither writes
// over them nor clears them.
std::vector<std::string> hostFiles(const std::filesystem::path& folder);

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

// Prepares `folder` as the host's folder, without entering it. A folder that
// does not exist is made, with its mark, when its parent exists. A marked
// folder is cleared of the host's files when `clear` is set. A folder without
// the mark is used as it is with `keep`; else it is refused when it holds any
// of the host's files, and is marked when it holds none. `program`
// names the program in messages.
HostFolder prepareHostFolder(const std::string& folder, bool clear, bool keep, const char* program);

}  // namespace harness
