// What the Windows loader itself finds in a module: maps FILE as a DLL
// without running or resolving anything of it (DONT_RESOLVE_DLL_REFERENCES)
// and asks GetProcAddress for each ordinal given. One line an ordinal,
// "ORDINAL found" or "ORDINAL absent"; "unloadable" alone when the loader
// refuses the file. Windows only: the other side of merdal-check --host in
// the test that holds the two to each other.
#include <cstdio>
#include <cstdlib>

#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: loader_probe FILE [ORDINAL...]\n");
    return 2;
  }
  // A refused module is an answer, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryExA(argv[1], nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) {
    std::printf("unloadable\n");
    return 0;
  }
  for (int i = 2; i < argc; ++i) {
    const unsigned long ordinal = std::strtoul(argv[i], nullptr, 10);
    const FARPROC f = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    std::printf("%lu %s\n", ordinal, f ? "found" : "absent");
  }
  return 0;
}
