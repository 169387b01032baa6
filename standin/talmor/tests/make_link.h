// Symbolic links for the tests of the host's folder, on every target: natively
// symlink(); under Wine, whose own call makes none, the system's ln (Wine
// starts a Unix program as it starts a Windows one); on Windows the system's
// call where the user may make links.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
// Not the macro's: the tests have names of their own (term::MessageBox).
#undef MessageBox
#else
#include <unistd.h>
#endif

namespace test_links {

// Whether the tests run under Wine.
inline bool underWine() {
#if defined(_WIN32)
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

#if defined(_WIN32)
// Runs a shell command of the system under Wine, which starts a Unix program
// as it starts a Windows one, but gives no handle to wait on: the command
// makes a file when it is done, which is waited for. False when it did not
// start or end.
inline bool runUnix(const std::string& command) {
  static unsigned runs = 0;
  const std::string done = "unix-command-done-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  std::string line = "Z:\\bin\\sh -c \"" + command + "; : > '" + done + "'\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  for (int waited = 0; waited < 10000; waited += 5) {
    if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) return DeleteFileA(done.c_str()) != 0;
    Sleep(5);
  }
  return false;
}
#endif

// Whether the system tells a link from what it leads to: Wine shows a link to
// a file as the file itself (and a dangling one as nothing); a link to a
// folder it shows as a reparse point.
inline bool linksAreSeen(bool toFolder) { return toFolder || !underWine(); }

// Makes `link` a symbolic link to `target` (a path relative to the link's
// folder, with '/'); false when it cannot be made here.
inline bool makeSymlink(const std::string& target, const std::string& link, bool toFolder) {
#if defined(_WIN32)
  if (underWine()) return runUnix("ln -s '" + target + "' '" + link + "'");
  using Create = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkW")));
  if (!create) return false;
  std::wstring wideTarget(target.begin(), target.end()), wideLink(link.begin(), link.end());
  for (wchar_t& c : wideTarget)
    if (c == L'/') c = L'\\';
  return create(wideLink.c_str(), wideTarget.c_str(), toFolder ? 1 : 0) != 0;
#else
  (void)toFolder;
  return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Removes the link itself, whatever it leads to (a test's own clean-up must
// not go through it either: Wine shows a link to a folder as the folder).
inline void removeLink(const std::string& link) {
#if defined(_WIN32)
  if (underWine()) {
    runUnix("rm -f '" + link + "'");
    return;
  }
  const std::wstring wide(link.begin(), link.end());
  if (!DeleteFileW(wide.c_str())) RemoveDirectoryW(wide.c_str());
#else
  unlink(link.c_str());
#endif
}

}  // namespace test_links
