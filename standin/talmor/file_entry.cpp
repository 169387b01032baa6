#include "standin/talmor/file_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talmor {

namespace fs = std::filesystem;

EntryKind entryKind(const std::string& path) {
#if defined(_WIN32)
  // A symbolic link or a junction is a reparse point: told by its attributes,
  // which are the link's own, on every Windows from XP on.
  const DWORD attributes = GetFileAttributesW(fs::path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Nothing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error)) ? EntryKind::File : EntryKind::Other;
#else
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) return EntryKind::Nothing;
  if (S_ISLNK(s.st_mode)) return EntryKind::Link;
  if (S_ISDIR(s.st_mode)) return EntryKind::Folder;
  if (S_ISREG(s.st_mode)) return EntryKind::File;
  return EntryKind::Other;
#endif
}

const char* entryKindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::Nothing: return "not there";
    case EntryKind::File: return "a file";
    case EntryKind::Folder: return "a folder";
    case EntryKind::Link: return "a link";
    case EntryKind::Other: return "a device, a FIFO or a socket";
  }
  return "";
}

bool writableFile(const std::string& path) {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(fs::path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
#else
  return access(path.c_str(), W_OK) == 0;
#endif
}

std::FILE* createNewFile(const std::string& path) {
#if defined(_WIN32)
  const int fd = _wopen(fs::path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
#endif
  return f;
}

bool renameOver(const std::string& from, const std::string& to, std::string& error) {
#if defined(_WIN32)
  if (MoveFileExW(fs::path(from).c_str(), fs::path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = std::system_category().message(static_cast<int>(GetLastError()));
  return false;
#else
#if defined(RENAME_EXCHANGE)
  // The two names are swapped in one step and the older file's new name is
  // then removed, rather than the new file renamed over it: ext4 writes a
  // file renamed over another out at once, so the older one, when its turn
  // comes, goes with blocks on the disk, and where the disk is mounted with
  // discard each such removal waits for the device, at every rewrite of
  // merdal.ini and every delivery. What `to` holds is the old file or the
  // new one, whole, at every moment, as with rename.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    if (unlink(from.c_str()) == 0) return true;
    // What was at `to` cannot go that way (a folder): it is put back, and
    // the new file keeps the name it was written under, as after a refused
    // rename.
    const int why = errno;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
      error = std::strerror(why);
    else
      error = std::string(std::strerror(why)) + "; the older " + to + " is left as " + from;
    return false;
  }
  // Nothing at `to` yet, or a file system that cannot swap names: a rename.
#endif
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
#endif
}

bool removeName(const std::string& path, std::string& error) {
#if defined(_WIN32)
  std::string empty;
  std::FILE* f = createBeside(path, empty);
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  if (!renameOver(empty, path, error)) {
    DeleteFileW(fs::path(empty).c_str());
    return false;
  }
  if (DeleteFileW(fs::path(path).c_str())) return true;
  error = std::system_category().message(static_cast<int>(GetLastError()));
  return false;
#else
  if (unlink(path.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
#endif
}

std::FILE* createBeside(const std::string& path, std::string& made) {
  // A name that is taken (another run's, or anything the user put there) is
  // left alone.
  for (unsigned n = 0; n < 100; ++n) {
    made = path + ".new" + std::to_string(n);
    errno = 0;
    if (std::FILE* f = createNewFile(made)) return f;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool replaceWhole(const std::string& path, const std::string& bytes, std::string& error) {
  const EntryKind kind = entryKind(path);
  if (kind != EntryKind::Nothing && kind != EntryKind::File) {
    error = path + " is " + entryKindName(kind) + ": the host writes nothing through it";
    return false;
  }
  if (kind == EntryKind::File && !writableFile(path)) {
    error = path + ": " + std::strerror(EACCES);
    return false;
  }
  std::string partial;
  std::FILE* f = createBeside(path, partial);
  if (!f) {
    error = path + ": " + (errno != 0 ? std::strerror(errno) : "no new file can be made beside it");
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  std::error_code ignored;
  if (!written || !closed) {
    fs::remove(partial, ignored);
    error = path + ": the write failed";
    return false;
  }
  std::string why;
  if (!renameOver(partial, path, why)) {
    fs::remove(partial, ignored);
    error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace talmor
