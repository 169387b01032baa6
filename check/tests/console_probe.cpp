// For the table test under Wine, in a terminal (where Wine gives a program a
// console): sets the console's output code page, runs a program in that
// console, and says which code page the console has once the program has
// ended, and the program's exit status.
// Usage: console_probe CODE_PAGE PROGRAM [ARGUMENT...]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: console_probe CODE_PAGE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const UINT codePage = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
  if (!SetConsoleOutputCP(codePage)) {
    std::fprintf(stderr, "console_probe: no console, or no code page %u\n", codePage);
    return 2;
  }
  std::wstring line;
  for (int i = 2; i < argc; ++i) line += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "console_probe: cannot run the program (error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("console_probe: code page %u before, %u after; exit status %lu\n", codePage, GetConsoleOutputCP(),
              status);
  return 0;
}
