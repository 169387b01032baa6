#include "check/input.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace check_input {
namespace {

bool slash(char c) { return c == '/' || c == '\\'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string folder(const std::string& name) { return name + " is a folder, not a file"; }
std::string notRegular(const std::string& name) { return name + " is not a regular file"; }
std::string cannotOpen(const std::string& name, int code) { return "cannot open " + name + ": " + std::strerror(code); }

#ifdef _WIN32
std::string inUse(const std::string& name) {
  return name + " is in use: another program holds it open without letting others read it; close it there and "
                "check it again";
}

// The C library's words for the errors a name meets; another as its number.
std::string windowsError(const std::string& name, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return cannotOpen(name, ENOENT);
    case ERROR_ACCESS_DENIED: return cannotOpen(name, EACCES);
    case ERROR_INVALID_NAME: return cannotOpen(name, EINVAL);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return cannotOpen(name, ENOMEM);
    case ERROR_TOO_MANY_OPEN_FILES: return cannotOpen(name, EMFILE);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return inUse(name);
  }
  return "cannot open " + name + ": Windows error " + std::to_string(error);
}

// A handle as a C library stream; closed and null when it cannot be one.
std::FILE* streamOf(HANDLE h, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, mode);
  if (!f) _close(fd);
  return f;
}
#endif

}  // namespace

std::string windowsDevice(std::string_view p) {
  if (p.size() >= 4 && slash(p[0]) && slash(p[1]) && p[2] == '.' && slash(p[3])) return std::string(p);
  std::size_t from = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (slash(p[i])) from = i + 1;
  std::string_view last = p.substr(from);
  if (from == 0 && last.size() >= 2 && last[1] == ':' && upper(last[0]) >= 'A' && upper(last[0]) <= 'Z')
    last.remove_prefix(2);  // C:aux.txt
  // Windows takes the name before any extension or stream, without the
  // blanks after it: "aux.txt", "AUX .log" and "aux:x" are AUX.
  last = last.substr(0, last.find_first_of(".:"));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string base;
  for (char c : last) base += upper(c);
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == name) return base;
  if (base.size() >= 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const std::string_view number = std::string_view(base).substr(3);
    if ((number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
        number == "\xC2\xB3")
      return base;
  }
  return "";
}

std::FILE* openRegular(const Arg& path, std::string& refusal) {
  const std::string& name = path.text;
#ifdef _WIN32
  // Before anything is opened or asked of the name: Windows would open the
  // device, which may wait for it for ever.
  if (const std::string device = windowsDevice(name); !device.empty()) {
    refusal = notRegular(name) + ": Windows takes the name for the device " + device;
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesW(path.wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Windows says a name is a device or a pipe only by refusing it, not as
    // one that is not there.
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_ACCESS_DENIED:
      case ERROR_INVALID_NAME:
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION: refusal = windowsError(name, error); break;
      default: refusal = notRegular(name);
    }
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = folder(name);
    return nullptr;
  }
  const HANDLE h = CreateFileW(path.wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    refusal = windowsError(name, error);
    return nullptr;
  }
  // What was a file when it was looked at may have been replaced since.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || GetFileInformationByHandle(h, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    refusal = notRegular(name);
    return nullptr;
  }
  std::FILE* f = streamOf(h, _O_RDONLY | _O_BINARY, "rb");
  if (!f) refusal = cannotOpen(name, errno);
  return f;
#else
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    refusal = cannotOpen(name, errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    refusal = folder(name);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    refusal = notRegular(name);
    return nullptr;
  }
  // Without waiting: a FIFO put in its place since cannot block the open.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refusal = cannotOpen(name, errno);
    return nullptr;
  }
  std::FILE* f = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = S_ISDIR(st.st_mode) ? folder(name) : notRegular(name);
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(f = fdopen(fd, "rb"))) {
    refusal = cannotOpen(name, errno);
  }
  if (!f) close(fd);
  return f;
#endif
}

std::FILE* copyOfStandardInput(std::string& failure, bool& readFailed) {
  readFailed = false;
  std::FILE* copy = nullptr;
#ifdef _WIN32
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    failure = "cannot make a temporary file: no folder for temporary files (TEMP)";
    return nullptr;
  }
  // A name of its own, made new: never a file or a link that was there.
  for (unsigned attempt = 0; attempt < 100 && copy == nullptr; ++attempt) {
    std::wstring path(folder, length);
    path += L"merdal-check";
    for (const DWORD part : {GetCurrentProcessId(), GetTickCount(), static_cast<DWORD>(attempt)}) {
      path += L'-';
      for (int shift = 28; shift >= 0; shift -= 4) path += L"0123456789abcdef"[(part >> shift) & 15];
    }
    path += L".tmp";
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      failure = "cannot make a temporary file: Windows error " + std::to_string(error);
      return nullptr;
    }
    copy = streamOf(h, _O_RDWR | _O_BINARY, "w+b");
    if (!copy) {
      failure = std::string("cannot make a temporary file: ") + std::strerror(errno);
      return nullptr;
    }
  }
  if (!copy) {
    failure = "cannot make a temporary file: every name tried is taken";
    return nullptr;
  }
#else
  copy = std::tmpfile();
  if (!copy) {
    failure = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return nullptr;
  }
#endif
  std::vector<char> buffer(1 << 16);
  std::size_t n;
  bool written = true;
  while (written && (n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0)
    written = std::fwrite(buffer.data(), 1, n, copy) == n;
  const int code = errno;
  if (std::ferror(stdin)) {
    readFailed = true;
    failure = std::string("cannot read standard input: ") + std::strerror(code);
  } else if (!written || std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0) {
    failure = std::string("cannot write a temporary copy of standard input: ") + std::strerror(errno);
  } else {
    return copy;
  }
  std::fclose(copy);
  return nullptr;
}

}  // namespace check_input
