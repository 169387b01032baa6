#include "standin/harness/host_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>

#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/file_entry.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace harness {

void (*beforeClearingForTests)(const std::string& name) = nullptr;

namespace {

namespace fs = std::filesystem;
using talmor::EntryKind;

constexpr const char* kIni = "merdal.ini";
constexpr const char* kExportFile = "DOWODY.TXT";
constexpr const char* kOutbox = "outbox";
constexpr const char* kOutboxPrefix = "outbox/";
constexpr const char* kLastDelivered = "outbox/DOWODY.TXT";

constexpr const char* kMarkText = "A host's folder made by merdal-host or merdal-terminal: merdal.ini,\r\n"
                                  "DOWODY.TXT and the files of outbox/ listed below are theirs, and\r\n"
                                  "merdal-host clears them when a run starts, each while it is still the\r\n"
                                  "file recorded beside its name. Delete this file to keep them from it.\r\n";

// The mark is read within bounds whatever it holds: a line longer than any
// the runner writes is passed over unkept, and what lies past kMarkMost bytes
// is not read (a file not listed is only left where it is).
constexpr std::size_t kMarkLineMost = 320;
constexpr std::size_t kMarkMost = std::size_t{4} << 20;

// Which file a name held: the device (on Windows the volume's serial number)
// and the file's number on it, with its size and the time it was last
// written, since a file system gives a freed number to the next file made
// (a user's file saved under the name of one the host made often gets it).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  bool operator==(const FileId& o) const {
    return device == o.device && index == o.index && size == o.size && written == o.written;
  }
  bool operator!=(const FileId& o) const { return !(*this == o); }
  // The file itself, whatever is written to it (a folder, the mark).
  FileId object() const { return {device, index, 0, 0}; }
};

std::string idText(const FileId& id) {
  char text[80];
  std::snprintf(text, sizeof text, "%llx:%llx:%llx:%llx", static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.index), static_cast<unsigned long long>(id.size),
                static_cast<unsigned long long>(id.written));
  return text;
}

std::optional<FileId> parseId(const std::string& text) {
  FileId id;
  std::uint64_t* parts[] = {&id.device, &id.index, &id.size, &id.written};
  std::size_t from = 0;
  for (std::size_t p = 0; p < 4; ++p) {
    const std::size_t colon = text.find(':', from);
    const std::size_t to = p == 3 ? text.size() : colon;
    if (to == std::string::npos || to == from || to - from > 16 || (p == 3 && colon != std::string::npos))
      return std::nullopt;
    for (std::size_t i = from; i < to; ++i) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      *parts[p] = *parts[p] << 4 | static_cast<std::uint64_t>(digit);
    }
    from = to + 1;
  }
  return id;
}

// The mark names its own identity on a line of its own: a mark that does not
// (a link to a file of the user's, which Wine shows as the file itself, or a
// copy of the mark under another name) is never appended to, but written
// anew in its place.
constexpr const char* kSelfLine = "this mark\t";
constexpr std::size_t kMarkHeadMost = 1024;

std::string markText(const FileId& self, const std::string& entries) {
  return std::string(kMarkText) + kSelfLine + idText(self.object()) + "\r\n" + entries;
}

bool namesItself(const std::string& head, const FileId& self) {
  const std::string line = std::string("\n") + kSelfLine + idText(self.object()) + "\r\n";
  return head.find(line) != std::string::npos;
}

// The copies kept in a folder of their own (keptCopyName()).
constexpr unsigned kKeptInOutbox = 999;
constexpr unsigned kKeptAFolder = 1000;

// A name of a single entry of a folder.
bool entryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:\t\r\n") == std::string::npos;
}

// A name the mark may list: a file right in outbox/ or in one of its kept
// folders, no more.
bool listable(const std::string& name) {
  if (name.rfind(kOutboxPrefix, 0) != 0) return false;
  const std::string file = name.substr(std::string(kOutboxPrefix).size());
  const std::size_t slash = file.find('/');
  if (slash == std::string::npos) return entryName(file);
  return isKeptFolder(file.substr(0, slash)) && entryName(file.substr(slash + 1));
}

std::string joined(const std::vector<std::string>& names, const char* between = ", ") {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : between) + shownName(n);
  return out;
}

std::string systemMessage(int error) { return std::generic_category().message(error); }

// ---------------------------------------------------------------------------
// A folder held open, never through a link, and what is done in it by name
// relative to it.

#if defined(_WIN32)

std::wstring wide(const std::string& s) { return fs::path(s).wstring(); }

std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime};
}

// Opens `path` itself, a link (any reparse point) as the link: `access` to it,
// others kept from renaming or removing it while the handle is held.
HANDLE openItself(const std::wstring& path, DWORD access, BY_HANDLE_FILE_INFORMATION& info, bool follow = false) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (!GetFileInformationByHandle(h, &info)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Removes the file `h` has open (with DELETE access), by its handle: the call
// Windows has for it from NT on, found at run time.
bool removeByHandle(HANDLE h) {
  struct IoStatus {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  };
  struct Disposition {
    BOOLEAN deleteFile;
  };
  using SetInformation = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  static const auto set = reinterpret_cast<SetInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  if (!set) return false;
  constexpr int kFileDispositionInformation = 13;
  IoStatus status{};
  Disposition d{TRUE};
  return set(h, &status, &d, sizeof d, kFileDispositionInformation) >= 0;
}

class Dir {
 public:
  Dir() = default;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  Dir(Dir&& o) noexcept : h_(o.h_), path_(std::move(o.path_)), id_(o.id_), current_(o.current_) {
    o.h_ = INVALID_HANDLE_VALUE;
  }
  Dir& operator=(Dir&& o) noexcept {
    std::swap(h_, o.h_);
    std::swap(path_, o.path_);
    std::swap(id_, o.id_);
    std::swap(current_, o.current_);
    return *this;
  }
  ~Dir() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

  // The current directory, which the host's folder is once entered (held
  // there by the HostFolder that entered it; its identity is not asked for).
  static Dir current() {
    Dir d;
    d.path_ = L".";
    d.current_ = true;
    return d;
  }

  // The folder `path` itself (or, with `follow`, what a link there leads
  // to), held so that it is neither renamed nor removed meanwhile; 0, or
  // ENOENT, ELOOP (a link), ENOTDIR or another errno.
  static Dir open(const std::wstring& path, int& error, bool follow = false) {
    Dir d;
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(path, FILE_READ_ATTRIBUTES, info, follow);
    if (h == INVALID_HANDLE_VALUE) {
      error = errnoOf(GetLastError());
      return d;
    }
    // Wine gives a link to a folder as one only by its name's attributes.
    const DWORD byName = follow ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT)))
      error = ELOOP;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      error = ENOTDIR;
    else
      error = 0;
    if (error != 0) {
      CloseHandle(h);
      return d;
    }
    d.h_ = h;
    d.path_ = path;
    d.id_ = idOf(info);
    return d;
  }
  static Dir open(const fs::path& path, int& error, bool follow = false) { return open(path.wstring(), error, follow); }

  Dir sub(const std::string& name, int& error) const { return open(at(name), error); }

  // A new folder `name` in this one, taken.
  Dir makeSub(const fs::path& name, int& error) const {
    std::wstring path = path_;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += name.wstring();
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      const DWORD why = GetLastError();
      error = why == ERROR_ALREADY_EXISTS ? EEXIST : errnoOf(why);
      return Dir();
    }
    return open(path, error);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE || current_; }
  const FileId& id() const { return id_; }

  EntryKind kindOf(const std::string& name) const { return talmor::entryKind(narrowPath(name)); }

  // The identity of the regular file `name`, not a link's.
  std::optional<FileId> fileId(const std::string& name) const {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(at(name), FILE_READ_ATTRIBUTES, info);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    CloseHandle(h);
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return idOf(info);
  }

  // The names in it of entries of `kind` (a reparse point is a link).
  std::vector<std::string> entries(EntryKind kind) const {
    std::vector<std::string> found;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(at("*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
      const DWORD a = data.dwFileAttributes;
      const std::wstring name = data.cFileName;
      const EntryKind is = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                           : (a & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                           : (a & FILE_ATTRIBUTE_DEVICE)      ? EntryKind::Other
                                                              : EntryKind::File;
      if (is == kind && name != L"." && name != L"..") found.push_back(narrow(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
  }

  // Whether `name` could be removed (a read-only file is not, on Windows).
  bool removable(const std::string& name) const { return talmor::writableFile(narrowPath(name)); }

  // Removes the folder `name` while it is the folder `expected` and empty,
  // by its handle. Whether it went.
  bool removeFolder(const std::string& name, const FileId& expected) const {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(at(name), DELETE | FILE_READ_ATTRIBUTES, info);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The system refuses to remove a folder that is not empty.
    const bool removed = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                         idOf(info).object() == expected.object() && removeByHandle(h);
    CloseHandle(h);
    return removed;
  }

  // Removes the regular file `name`, only while it is the file `expected`:
  // by its handle, or, `byName` (a name a link of Wine's may stand at, which
  // it shows as the file it leads to), as talmor::removeName() removes one.
  // Whether it went; `error` set when the system refused.
  bool remove(const std::string& name, const FileId& expected, std::string& error, bool byName = false) const {
    if (byName) {
      const std::optional<FileId> now = fileId(name);
      return now && *now == expected && talmor::removeName(narrowPath(name), error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(at(name), DELETE | FILE_READ_ATTRIBUTES, info);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return false;
      error = std::system_category().message(static_cast<int>(why));
      return false;
    }
    bool removed = false;
    if (!(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        idOf(info) == expected) {
      if (beforeClearingForTests) beforeClearingForTests(name);
      removed = removeByHandle(h);
      if (!removed) error = std::system_category().message(static_cast<int>(GetLastError()));
    }
    CloseHandle(h);
    return removed;
  }

  // The bytes of the regular file `name`, at most `most` of them.
  bool read(const std::string& name, std::size_t most, std::string& bytes) const {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(at(name), GENERIC_READ, info);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    char buffer[1 << 14];
    while (ok && bytes.size() < most) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, most - bytes.size()));
      if (!ReadFile(h, buffer, want, &got, nullptr)) ok = false;
      if (got == 0) break;
      bytes.append(buffer, got);
    }
    CloseHandle(h);
    return ok;
  }

  // The mark written whole: to a new file beside it, renamed over it, so
  // that a link there is replaced, not followed, and another name of the old
  // one keeps its bytes.
  bool writeMark(const std::string& entries, std::string& error) const {
    std::wstring partial;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
      partial = at(std::string(kFolderMark) + ".new" + std::to_string(n));
      h = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
      if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
      error = std::system_category().message(static_cast<int>(GetLastError()));
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    const std::string text = ok ? markText(idOf(info), entries) : std::string();
    DWORD wrote = 0;
    ok = ok && WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
    const DWORD why = GetLastError();
    ok = CloseHandle(h) && ok;
    if (ok && MoveFileExW(partial.c_str(), at(kFolderMark).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = std::system_category().message(static_cast<int>(ok ? GetLastError() : why));
    DeleteFileW(partial.c_str());
    return false;
  }

  enum class Append { Done, NoMark, Foreign, Failed };
  // Appends `line` to the mark, when it is a file of its own that names its
  // own identity.
  Append appendMark(const std::string& line, std::string& error) const {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = openItself(at(kFolderMark), GENERIC_READ | FILE_APPEND_DATA, info);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return Append::NoMark;
      error = std::system_category().message(static_cast<int>(why));
      return Append::Failed;
    }
    Append result = Append::Done;
    char head[kMarkHeadMost];
    DWORD got = 0;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
      result = Append::NoMark;
    else if (info.nNumberOfLinks != 1 || !ReadFile(h, head, sizeof head, &got, nullptr) ||
             !namesItself(std::string(head, got), idOf(info)))
      result = Append::Foreign;
    else {
      DWORD wrote = 0;
      if (!WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) || wrote != line.size()) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        result = Append::Failed;
      }
    }
    CloseHandle(h);
    return result;
  }

  // The current directory becomes this folder: by its name, then confirmed
  // to be the folder held (which cannot be renamed away meanwhile).
  bool enter(std::string& error) const {
    if (!SetCurrentDirectoryW(path_.c_str())) {
      error = std::system_category().message(static_cast<int>(GetLastError()));
      return false;
    }
    int why = 0;
    const Dir here = open(std::wstring(L"."), why);
    if (here.valid() && here.id().object() == id_.object()) return true;
    error = "the folder at its name is not the one that was checked";
    return false;
  }

  // `name` within the folder as a path, narrow, for the C library's calls.
  std::string narrowPath(const std::string& name) const { return fs::path(at(name)).string(); }

 private:
  std::wstring at(const std::string& name) const {
    std::wstring p = path_;
    if (!p.empty() && p.back() != L'\\' && p.back() != L'/') p += L'\\';
    return p + wide(name);
  }

  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
  FileId id_;
  bool current_ = false;
};

// The identity of the file `f` has open.
std::optional<FileId> openFileId(std::FILE* f) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
  return idOf(info);
}

#else

FileId idOf(const struct stat& s) {
  return {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino),
          static_cast<std::uint64_t>(s.st_size),
          static_cast<std::uint64_t>(s.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(s.st_mtim.tv_nsec)};
}

class Dir {
 public:
  Dir() = default;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  Dir(Dir&& o) noexcept : fd_(o.fd_), id_(o.id_) { o.fd_ = -1; }
  Dir& operator=(Dir&& o) noexcept {
    std::swap(fd_, o.fd_);
    std::swap(id_, o.id_);
    return *this;
  }
  ~Dir() {
    if (fd_ >= 0) close(fd_);
  }

  // The current directory, which the host's folder is once entered (its
  // identity is not asked for).
  static Dir current() {
    Dir d;
    d.fd_ = AT_FDCWD;
    return d;
  }

  // The folder `path` itself; 0, or ENOENT, ELOOP (a link), ENOTDIR or
  // another errno.
  // The folder `path` itself (or, with `follow`, what a link there leads
  // to); 0, or ENOENT, ELOOP (a link), ENOTDIR or another errno.
  static Dir open(const fs::path& path, int& error, bool follow = false) {
    return openAt(AT_FDCWD, path.c_str(), error, follow);
  }
  Dir sub(const std::string& name, int& error) const { return openAt(fd_, name.c_str(), error); }

  // A new folder `name` in this one, taken.
  Dir makeSub(const fs::path& name, int& error) const {
    if (mkdirat(fd_, name.c_str(), 0777) != 0) {
      error = errno;
      return Dir();
    }
    return sub(name.string(), error);
  }
  bool valid() const { return fd_ >= 0 || fd_ == AT_FDCWD; }
  const FileId& id() const { return id_; }

  EntryKind kindOf(const std::string& name) const {
    struct stat s;
    if (fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Nothing;
    if (S_ISLNK(s.st_mode)) return EntryKind::Link;
    if (S_ISDIR(s.st_mode)) return EntryKind::Folder;
    if (S_ISREG(s.st_mode)) return EntryKind::File;
    return EntryKind::Other;
  }

  std::optional<FileId> fileId(const std::string& name) const {
    struct stat s;
    if (fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    return idOf(s);
  }

  // The names in it of entries of `kind` (a link is one of its own), in order.
  std::vector<std::string> entries(EntryKind kind) const {
    std::vector<std::string> found;
    const int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return found;
    DIR* d = fdopendir(listing);
    if (!d) {
      close(listing);
      return found;
    }
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && kindOf(name) == kind) found.push_back(name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
  }

  // Whether `name` could be removed: the folder lets this user change it.
  bool removable(const std::string&) const { return faccessat(fd_, ".", W_OK | X_OK, 0) == 0; }

  // Removes the folder `name` while it is the folder `expected` and empty (a
  // link there is never followed). Whether it went.
  bool removeFolder(const std::string& name, const FileId& expected) const {
    struct stat s;
    if (fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(s.st_mode)) return false;
    if (idOf(s).object() != expected.object()) return false;
    // The system refuses to remove a folder that is not empty.
    return unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
  }

  // Removes the regular file `name`, only while it is the file `expected`; a
  // link there is never followed. Whether it went; `error` set when the
  // system refused.
  bool remove(const std::string& name, const FileId& expected, std::string& error, bool byName = false) const {
    struct stat s;
    if (fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode)) return false;
    if (idOf(s) != expected) return false;
    if (!byName && beforeClearingForTests) beforeClearingForTests(name);
    if (unlinkat(fd_, name.c_str(), 0) == 0) return true;
    if (errno != ENOENT) error = systemMessage(errno);
    return false;
  }

  bool read(const std::string& name, std::size_t most, std::string& bytes) const {
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat s;
    bool ok = fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
    char buffer[1 << 14];
    while (ok && bytes.size() < most) {
      const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
  }

  // The mark written whole: to a new file beside it, renamed over it, so
  // that another name of the old one keeps its bytes.
  bool writeMark(const std::string& entries, std::string& error) const {
    std::string partial;
    int fd = -1;
    for (unsigned n = 0; n < 100 && fd < 0; ++n) {
      partial = std::string(kFolderMark) + ".new" + std::to_string(n);
      fd = openat(fd_, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      error = errno != 0 ? systemMessage(errno) : "no new file can be made beside it";
      return false;
    }
    struct stat s;
    bool ok = fstat(fd, &s) == 0 && writeAll(fd, markText(idOf(s), entries));
    const int why = errno;
    ok = close(fd) == 0 && ok;
    if (ok && renameat(fd_, partial.c_str(), fd_, kFolderMark) == 0) return true;
    error = ok ? systemMessage(errno) : "the write failed: " + systemMessage(why);
    unlinkat(fd_, partial.c_str(), 0);
    return false;
  }

  enum class Append { Done, NoMark, Foreign, Failed };
  // Appends `line` to the mark, when it is a file of its own (a link is never
  // opened) that names its own identity.
  Append appendMark(const std::string& line, std::string& error) const {
    const int fd = openat(fd_, kFolderMark, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP || errno == EISDIR) return Append::NoMark;
      error = systemMessage(errno);
      return Append::Failed;
    }
    struct stat s;
    Append result = Append::Done;
    char head[kMarkHeadMost];
    ssize_t got = 0;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))
      result = Append::NoMark;
    else if (s.st_nlink != 1 || (got = pread(fd, head, sizeof head, 0)) < 0 ||
             !namesItself(std::string(head, static_cast<std::size_t>(got)), idOf(s)))
      result = Append::Foreign;
    else if (!writeAll(fd, line)) {
      error = systemMessage(errno);
      result = Append::Failed;
    }
    close(fd);
    return result;
  }

  bool enter(std::string& error) const {
    if (fchdir(fd_) == 0) return true;
    error = systemMessage(errno);
    return false;
  }

 private:
  static Dir openAt(int at, const char* path, int& error, bool follow = false) {
    Dir d;
    d.fd_ = openat(at, path, O_RDONLY | O_DIRECTORY | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (d.fd_ < 0) {
      error = errno;
      if (error == ENOTDIR) {
        // A link to a folder is refused for being a link, whatever it leads to.
        struct stat s;
        if (fstatat(at, path, &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(s.st_mode)) error = ELOOP;
      }
      return d;
    }
    struct stat s;
    if (fstat(d.fd_, &s) != 0) {
      error = errno;
      close(d.fd_);
      d.fd_ = -1;
      return d;
    }
    d.id_ = idOf(s);
    error = 0;
    return d;
  }

  static bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  FileId id_;
};

std::optional<FileId> openFileId(std::FILE* f) {
  struct stat s;
  if (fstat(fileno(f), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
  return idOf(s);
}

#endif

// ---------------------------------------------------------------------------

// The outbox's kept folders, each opened from the outbox's handle (never
// through a link), by name.
using KeptFolders = std::map<std::string, Dir>;

KeptFolders keptFolders(const Dir& outbox) {
  KeptFolders kept;
  for (const std::string& name : outbox.entries(EntryKind::Folder)) {
    if (!isKeptFolder(name)) continue;
    int error = 0;
    Dir folder = outbox.sub(name, error);
    if (folder.valid()) kept.emplace(name, std::move(folder));
  }
  return kept;
}

// The files of the outbox, right in it and in its kept folders
// ("1000-1999/1000-DOWODY.TXT").
std::vector<std::string> outboxFileNames(const Dir& outbox, const KeptFolders& kept) {
  std::vector<std::string> files = outbox.entries(EntryKind::File);
  for (const auto& [folder, dir] : kept)
    for (const std::string& file : dir.entries(EntryKind::File)) files.push_back(folder + "/" + file);
  return files;
}

// The folder that holds `file` (a path within the outbox) and its name
// there; null when it is in no kept folder taken.
const Dir* holderOf(const Dir& outbox, const KeptFolders& kept, const std::string& file, std::string& name) {
  const std::size_t slash = file.find('/');
  if (slash == std::string::npos) {
    name = file;
    return &outbox;
  }
  const auto it = kept.find(file.substr(0, slash));
  if (it == kept.end()) return nullptr;
  name = file.substr(slash + 1);
  return &it->second;
}

// What the mark lists: each name with the identity recorded last for it (none
// for a line without one, or one this version cannot read: such a file is
// never cleared).
using Listed = std::map<std::string, std::optional<FileId>>;

Listed parseMark(const std::string& text) {
  Listed listed;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    const bool complete = end != std::string::npos;
    if (!complete) end = text.size();
    std::string line = text.substr(from, std::min(end - from, kMarkLineMost + 1));
    from = end + 1;
    if (line.size() > kMarkLineMost) continue;
    if (!complete && text.size() >= kMarkMost) break;  // cut short by the bound
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    if (!listable(name)) continue;
    listed[name] = tab == std::string::npos ? std::nullopt : parseId(line.substr(tab + 1));
  }
  return listed;
}

std::string markLine(const std::string& name, const FileId& id) { return name + "\t" + idText(id) + "\r\n"; }

// The folder `given` names, as the system resolves it: absolute, its parent
// with its links and ".." resolved, the name itself not followed.
fs::path resolvedFolder(const std::string& given) {
  std::error_code ec;
  fs::path folder = fs::absolute(given, ec);
  if (ec) folder = given;
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  const fs::path name = folder.filename();
  if (name.empty() || name == "." || name == "..") {
    fs::path whole = fs::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : whole;
  }
  fs::path parent = fs::weakly_canonical(folder.parent_path(), ec);
  if (ec) parent = folder.parent_path().lexically_normal();
  return parent / name;
}

// A path in messages, in the encoding of the names given on the command line.
std::string display(const fs::path& p) { return p.string(); }

}  // namespace

class TakenFolder {
 public:
  std::string given;  // as given, for messages
  fs::path path;      // as resolved
  bool clear = false, keep = false;
  std::string program;
  Dir dir;     // held from the check on; not valid while there is no folder
  Dir parent;  // while there is none: where it is made
  Listed listed;
  std::vector<std::pair<std::string, FileId>> rootClearing;    // merdal.ini, DOWODY.TXT, as checked
  std::vector<std::pair<std::string, FileId>> outboxClearing;  // outbox/NAME and its recorded identity

  // With keepRecords: the mark's lines not yet written, and whether the
  // outbox's DOWODY.TXT changed since its last line (only the last matters).
  bool keepRecords = false;
  bool marked = false;
  std::string pending;
  bool lastDeliveredPending = false;

  TakenFolder() = default;
  TakenFolder(const TakenFolder&) = delete;
  TakenFolder& operator=(const TakenFolder&) = delete;
  ~TakenFolder() {
    std::string ignored;
    flush(ignored);
  }
  bool add(const std::string& name, std::FILE* made, std::string& error);
  bool flush(std::string& error);
};

namespace {

HostFolder refuse(HostFolder& h, HostFolder::Result r, std::string why) {
  h.result = r;
  h.error = std::move(why);
  h.cleared.clear();
  return h;
}

void writeMarkFresh(HostFolder& h) {
  std::string why;
  if (!h.taken->dir.writeMark("", why))
    refuse(h, HostFolder::Result::CannotUse,
           "cannot mark " + shownName(display(h.taken->path)) + " as the host's folder (" + kFolderMark +
               "): " + shownName(why));
}

}  // namespace

std::string shownName(const std::string& name) { return talmor::dialogs::escaped(name, false); }

std::string keptCopyName(unsigned number, const std::string& name) {
  char text[48];
  if (number <= kKeptInOutbox) {
    std::snprintf(text, sizeof text, "%03u-", number);
  } else {
    const unsigned first = number / kKeptAFolder * kKeptAFolder;
    std::snprintf(text, sizeof text, "%u-%u/%u-", first, first + kKeptAFolder - 1, number);
  }
  return text + name;
}

bool isKeptFolder(const std::string& name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size() || dash > 9 || name.size() - dash - 1 > 9)
    return false;
  unsigned long first = 0, last = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return false;
    unsigned long& part = i < dash ? first : last;
    part = part * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  // Written as keptCopyName() writes it: no leading zeros, a whole thousand.
  return name[0] != '0' && name[dash + 1] != '0' && first >= kKeptAFolder && first % kKeptAFolder == 0 &&
         last == first + kKeptAFolder - 1;
}

HostFolder checkHostFolder(const std::string& given, bool clear, bool keep, const char* program) {
  HostFolder h;
  h.taken = std::make_shared<TakenFolder>();
  TakenFolder& t = *h.taken;
  t.given = given;
  t.clear = clear;
  t.keep = keep;
  t.program = program;
  if (given.empty()) return refuse(h, HostFolder::Result::BadFolder, "the host's folder is not named");
  t.path = resolvedFolder(given);
  const std::string named = shownName(given);

  int error = 0;
  t.dir = Dir::open(t.path, error);
  if (error == ENOENT) {
    const fs::path parent = t.path.parent_path();
    t.parent = Dir::open(parent, error, true);
    if (!t.parent.valid())
      return refuse(h, HostFolder::Result::BadFolder,
                    "the host's folder " + named + " cannot be made: its parent " + shownName(display(parent)) +
                        " does not exist (nothing was made)");
    h.found = HostFolder::Found::Nothing;
    return h;
  }
  if (error == ELOOP)
    return refuse(h, HostFolder::Result::BadFolder,
                  named + " is a link, which " + t.program +
                      " does not follow to a host's folder: name the folder itself with --dir (nothing was changed)");
  if (error == ENOTDIR) return refuse(h, HostFolder::Result::BadFolder, named + " is not a folder");
  if (error != 0)
    return refuse(h, HostFolder::Result::CannotUse,
                  "cannot open the host's folder " + named + ": " + systemMessage(error));

  // The names the host writes, removes or clears: none may be a link.
  std::vector<std::string> links;
  for (const char* name : {kFolderMark, kIni, kExportFile, kOutbox})
    if (t.dir.kindOf(name) == EntryKind::Link) links.emplace_back(name);
  Dir outbox;
  if (t.dir.kindOf(kOutbox) == EntryKind::Folder) {
    outbox = t.dir.sub(kOutbox, error);
    if (outbox.valid() && outbox.kindOf(kExportFile) == EntryKind::Link) links.emplace_back(kLastDelivered);
  }
  if (!links.empty())
    return refuse(h, HostFolder::Result::BadFolder,
                  named + ": " + joined(links) + (links.size() == 1 ? " is a link" : " are links") + ", which " +
                      t.program + " neither writes through nor clears: remove " + (links.size() == 1 ? "it" : "them") +
                      ", or name another folder with --dir (nothing was changed)");

  std::vector<std::string> rootFiles;
  for (const char* name : {kIni, kExportFile})
    if (t.dir.kindOf(name) == EntryKind::File) rootFiles.emplace_back(name);
  std::vector<std::string> outboxFiles;
  KeptFolders kept;
  if (outbox.valid()) {
    kept = keptFolders(outbox);
    outboxFiles = outboxFileNames(outbox, kept);
  }

  h.marked = t.dir.kindOf(kFolderMark) == EntryKind::File;
  if (h.marked) {
    h.found = HostFolder::Found::Marked;
    if (!clear) return h;
    // The mark is read here, once; each file to clear is checked before any
    // is removed.
    std::string text;
    t.dir.read(kFolderMark, kMarkMost, text);
    t.listed = parseMark(text);
    for (const std::string& name : rootFiles)
      if (const std::optional<FileId> now = t.dir.fileId(name)) t.rootClearing.emplace_back(name, *now);
    for (const std::string& file : outboxFiles) {
      const auto it = t.listed.find(kOutboxPrefix + file);
      if (it == t.listed.end() || !it->second) continue;
      std::string in;
      const Dir* holder = holderOf(outbox, kept, file, in);
      const std::optional<FileId> now = holder ? holder->fileId(in) : std::nullopt;
      if (now && *now == *it->second) t.outboxClearing.emplace_back(file, *now);
    }
    for (const auto& [name, id] : t.rootClearing)
      if (!t.dir.removable(name))
        return refuse(h, HostFolder::Result::CannotUse,
                      "cannot clear " + shownName(display(t.path / name)) +
                          ": its folder cannot be changed (nothing was cleared)");
    for (const auto& file : t.outboxClearing)
      if (std::string in; !holderOf(outbox, kept, file.first, in)->removable(in))
        return refuse(h, HostFolder::Result::CannotUse,
                      "cannot clear " + shownName(display(t.path / kOutbox / file.first)) +
                          ": its folder cannot be changed (nothing was cleared)");
    for (const auto& file : t.rootClearing) h.cleared.push_back(file.first);
    for (const auto& file : t.outboxClearing) h.cleared.push_back(kOutboxPrefix + file.first);
    return h;
  }
  std::vector<std::string> files = rootFiles;
  for (const std::string& file : outboxFiles) files.push_back(kOutboxPrefix + file);
  h.found = files.empty() ? HostFolder::Found::Unused : HostFolder::Found::Users;
  if (keep || files.empty()) return h;
  return refuse(h, HostFolder::Result::BadFolder,
                shownName(display(t.path)) + " holds " + joined(files) + ", not made by " + t.program + " (no " +
                    kFolderMark +
                    " in it): name a new folder with --dir, or give --keep-state to use it as it is, "
                    "clearing nothing (nothing was changed)");
}

void prepareHostFolder(HostFolder& h) {
  if (h.result != HostFolder::Result::Ready || !h.taken) return;
  TakenFolder& t = *h.taken;
  const std::string named = shownName(t.given);
  int error = 0;
  if (h.found == HostFolder::Found::Nothing) {
    // Made in the parent taken at the check, then taken itself: a name that
    // something else took meanwhile is not used.
    t.dir = t.parent.makeSub(t.path.filename(), error);
    if (!t.dir.valid()) {
      refuse(h, HostFolder::Result::CannotUse, "cannot make the host's folder " + named + ": " + systemMessage(error));
      return;
    }
    t.parent = Dir();
    writeMarkFresh(h);
    if (h.result == HostFolder::Result::Ready) h.made = h.marked = true;
    return;
  }

  // The name still leads to the folder checked, or nothing is done: what was
  // checked is what is cleared and worked in.
  const Dir again = Dir::open(t.path, error);
  if (!again.valid() || again.id().object() != t.dir.id().object()) {
    refuse(h, HostFolder::Result::CannotUse,
           shownName(display(t.path)) +
               " is no longer the folder that was checked (it was moved or replaced meanwhile): nothing was changed");
    return;
  }

  if (h.found == HostFolder::Found::Marked) {
    if (!t.clear) return;
    std::vector<std::string> cleared;
    const auto failed = [&](const std::string& name, const std::string& why) {
      std::string text = "cannot clear " + shownName(display(t.path / name)) + ": " + shownName(why);
      if (!cleared.empty()) text += " (" + joined(cleared) + " already cleared)";
      refuse(h, HostFolder::Result::CannotUse, text);
    };
    Dir outbox;
    KeptFolders kept;
    if (!t.outboxClearing.empty()) {
      outbox = t.dir.sub(kOutbox, error);
      if (!outbox.valid()) return failed(kOutbox, error == ELOOP ? "it became a link" : systemMessage(error));
      kept = keptFolders(outbox);
    }
    for (const auto& [name, id] : t.rootClearing) {
      // Only while it is still the file checked.
      std::string why;
      if (t.dir.remove(name, id, why, true))
        cleared.push_back(name);
      else if (!why.empty())
        return failed(name, why);
    }
    if (outbox.valid()) {
      std::vector<std::string> emptied;
      for (const auto& file : t.outboxClearing) {
        // Only while it is still the file the mark recorded, in the folder
        // taken (a kept folder that became a link is not among them).
        std::string why, in;
        const Dir* holder = holderOf(outbox, kept, file.first, in);
        if (holder && holder->remove(in, file.second, why)) {
          cleared.push_back(kOutboxPrefix + file.first);
          if (holder != &outbox) emptied.push_back(file.first.substr(0, file.first.find('/')));
        } else if (!why.empty()) {
          return failed(std::string(kOutboxPrefix) + file.first, why);
        }
      }
      // A kept folder the clearing emptied goes too; one that holds anything
      // else stays. (Its handle is let go first: Windows removes no folder
      // that is held open.)
      for (auto it = kept.begin(); it != kept.end();) {
        const FileId id = it->second.id();
        const std::string name = it->first;
        it = kept.erase(it);
        if (std::find(emptied.begin(), emptied.end(), name) != emptied.end() && outbox.removeFolder(name, id))
          cleared.push_back(kOutboxPrefix + name);
      }
    }
    h.cleared = cleared;
    // The outbox's files it listed are gone, and so are those a user removed
    // or put in their place.
    writeMarkFresh(h);
    return;
  }
  if (h.found == HostFolder::Found::Unused && !t.keep) {
    writeMarkFresh(h);
    if (h.result == HostFolder::Result::Ready) h.marked = true;
  }
}

HostFolder prepareHostFolder(const std::string& given, bool clear, bool keep, const char* program) {
  HostFolder h = checkHostFolder(given, clear, keep, program);
  prepareHostFolder(h);
  return h;
}

namespace {

// The folder the process entered with keepRecords, while it is held.
std::weak_ptr<TakenFolder>& enteredFolder() {
  static std::weak_ptr<TakenFolder> entered;
  return entered;
}

}  // namespace

bool enterHostFolder(const HostFolder& h, std::string& error, bool keepRecords) {
  if (h.result != HostFolder::Result::Ready || !h.taken || !h.taken->dir.valid()) {
    error = "the host's folder is not prepared";
    return false;
  }
  if (!h.taken->dir.enter(error)) return false;
  h.taken->marked = h.marked;
  h.taken->keepRecords = keepRecords;
  if (keepRecords) enteredFolder() = h.taken;
  return true;
}

bool flushRecords(const HostFolder& h, std::string& error) { return !h.taken || h.taken->flush(error); }

namespace {

// Adds `lines` to the mark of the folder `dir`; a mark that does not name
// itself (a hard link to it, a copy, an older one) is first given a file of
// its own, so that another name keeps its bytes.
bool appendToMark(const Dir& dir, const std::string& lines, std::string& error) {
  std::string why;
  switch (dir.appendMark(lines, why)) {
    case Dir::Append::Done:
    case Dir::Append::NoMark: return true;
    case Dir::Append::Foreign: {
      // Read this once, then appended to: what it lists is kept, in a mark
      // of its own.
      std::string text;
      dir.read(kFolderMark, kMarkMost, text);
      std::string entries;
      for (const auto& [listed, recorded] : parseMark(text))
        if (recorded) entries += markLine(listed, *recorded);
      if (dir.writeMark(entries + lines, why)) return true;
      break;
    }
    case Dir::Append::Failed: break;
  }
  error = std::string("cannot add to the host's folder's mark (") + kFolderMark + "): " + why;
  return false;
}

// The identity of the file `name` made, from the open `made`, or looked up in
// the outbox of `dir`.
std::optional<FileId> madeId(const Dir& dir, const std::string& name, std::FILE* made) {
  if (made) {
    // As written: its size and time are part of what is recorded.
    if (std::fflush(made) != 0) return std::nullopt;
    return openFileId(made);
  }
  int why = 0;
  const Dir outbox = dir.sub(kOutbox, why);
  if (!outbox.valid()) return std::nullopt;
  const std::string file = name.substr(std::string(kOutboxPrefix).size());
  const std::size_t slash = file.find('/');
  if (slash == std::string::npos) return outbox.fileId(file);
  const Dir folder = outbox.sub(file.substr(0, slash), why);
  return folder.valid() ? folder.fileId(file.substr(slash + 1)) : std::nullopt;
}

bool record(const fs::path& folder, const std::string& name, std::FILE* made, std::string& error) {
  if (!listable(name)) return true;
  if (folder == ".")
    if (const std::shared_ptr<TakenFolder> entered = enteredFolder().lock()) return entered->add(name, made, error);
  int why = 0;
  const Dir dir = folder == "." ? Dir::current() : Dir::open(folder, why);
  if (!dir.valid()) return true;
  const std::optional<FileId> id = madeId(dir, name, made);
  if (!id) return true;  // nothing of the host's there to clear later
  return appendToMark(dir, markLine(name, *id), error);
}

}  // namespace

// A long session's records cost a few calls a delivery: a numbered copy's
// identity comes from its open file, the outbox's DOWODY.TXT is looked up
// only as the lines go out, and they go out a few KiB at a time.
bool TakenFolder::add(const std::string& name, std::FILE* made, std::string& error) {
  if (!marked) return true;
  if (!made && name == kLastDelivered) {
    lastDeliveredPending = true;
  } else {
    const std::optional<FileId> id = madeId(dir, name, made);
    if (id) pending += markLine(name, *id);
  }
  constexpr std::size_t kPendingMost = 4096;
  return pending.size() < kPendingMost || flush(error);
}

bool TakenFolder::flush(std::string& error) {
  if (lastDeliveredPending) {
    lastDeliveredPending = false;
    if (const std::optional<FileId> id = madeId(dir, kLastDelivered, nullptr)) pending += markLine(kLastDelivered, *id);
  }
  if (pending.empty() || !dir.valid()) return true;
  const bool written = appendToMark(dir, pending, error);
  pending.clear();
  return written;
}

bool recordMade(const fs::path& folder, const std::string& name, std::string& error) {
  return record(folder, name, nullptr, error);
}

bool recordMade(const fs::path& folder, const std::string& name, std::FILE* made, std::string& error) {
  return record(folder, name, made, error);
}

}  // namespace harness
