// What the Windows loader itself finds in a module: maps FILE as a DLL
// without running or resolving anything of it (DONT_RESOLVE_DLL_REFERENCES)
// and asks GetProcAddress for each ordinal given. One line an ordinal,
// "ORDINAL found", "ORDINAL absent" or "ORDINAL fault" (the lookup itself
// faulted, as on a table in a section without read access); "unloadable"
// alone when the loader refuses the file, "load fault" when the loader
// itself faults in mapping it. Windows only: the other side of
// merdal-check --host in the test that holds the two to each other.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace {

std::jmp_buf resume;

// Called in place of the faulting instruction, on the lookup's own stack, once
// the exception is dispatched: back to the loop, the next ordinal.
[[noreturn]] void recover() { std::longjmp(resume, 1); }

LONG CALLBACK onFault(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
  e->ContextRecord->Esp -= 4;  // room for the return address recover() never uses
  e->ContextRecord->Eip = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(&recover));
  return EXCEPTION_CONTINUE_EXECUTION;
}

// One lookup: "found", "absent", or "fault" when GetProcAddress faulted.
const char* lookUp(HMODULE module, unsigned long ordinal) {
  if (setjmp(resume)) return "fault";
  return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) ? "found" : "absent";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: loader_probe FILE [ORDINAL...]\n");
    return 2;
  }
  // A refused module is an answer, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
  AddVectoredExceptionHandler(1, onFault);
  if (setjmp(resume)) {
    std::printf("load fault\n");
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);  // the loader's own state is lost
  }
  HMODULE module = LoadLibraryExA(argv[1], nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) {
    std::printf("unloadable\n");
    return 0;
  }
  for (int i = 2; i < argc; ++i) {
    const unsigned long ordinal = std::strtoul(argv[i], nullptr, 10);
    std::printf("%lu %s\n", ordinal, lookUp(module, ordinal));
  }
  return 0;
}
