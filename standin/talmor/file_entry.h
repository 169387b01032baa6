// Names in the host's folder as the host treats them: a link is never a file
// of the host's, whatever it leads to, and nothing is written, removed or
// cleared through one. A file the host rewrites is written whole under a new
// name and renamed over the old one, so that another name of the old data (a
// hard link) keeps the bytes it had.
#pragma once

#include <cstdio>
#include <string>

#include "standin/talmor/control.h"

namespace talmor {

enum class EntryKind {
  Nothing,  // no such name
  File,     // a regular file
  Folder,
  Link,   // a symbolic link (on Windows any reparse point), not followed
  Other,  // a device, a FIFO, a socket
};

// What `path` names, without following a link.
TALMOR_API EntryKind entryKind(const std::string& path);
TALMOR_API const char* entryKindName(EntryKind kind);  // "a link", "a folder", ...

// Whether this user may write the existing file `path`.
TALMOR_API bool writableFile(const std::string& path);

// A new file at `path` for writing (binary), never over anything that is there
// (a dangling link included); null with errno set otherwise.
TALMOR_API std::FILE* createNewFile(const std::string& path);

// Renames `from` over `to` in one step; a link at `to` is replaced, not
// followed, and a folder there is refused. (Natively the two names are
// swapped and the older file's new name removed.) False with the system's
// reason in `error`, `from` then still the new file's name.
TALMOR_API bool renameOver(const std::string& from, const std::string& to, std::string& error);

// Removes the name `path`, never what a link there leads to. (Wine shows a
// link to a file as the file, and removing it there removes the file it
// leads to: on Windows the name is first replaced by an empty file of the
// host's own.) False with the reason in `error`.
TALMOR_API bool removeName(const std::string& path, std::string& error);

// A new file beside `path` (`path` and a number), made as createNewFile()
// makes one, under a name nothing holds yet; its name in `made`. Null with
// errno set when none can be made.
TALMOR_API std::FILE* createBeside(const std::string& path, std::string& made);

// Writes `bytes` to a new file beside `path` and renames it over `path`. A
// link at `path` is refused (nothing written); false with the reason in
// `error`.
TALMOR_API bool replaceWhole(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace talmor
