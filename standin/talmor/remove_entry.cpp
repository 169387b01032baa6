// Making the host lack an entry: its export is emptied, so a lookup by ordinal
// finds nothing, as in a release that never had it.
#include "standin/talmor/control.h"

#if defined(_WIN32)
#include <windows.h>

namespace talmor {
void removeEntry(unsigned ordinal) {
  HMODULE self = GetModuleHandleA("TALMOR.dll");
  auto* base = reinterpret_cast<unsigned char*>(self);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  if (ordinal < exports->Base || ordinal - exports->Base >= exports->NumberOfFunctions) return;
  auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
  DWORD old;
  VirtualProtect(&functions[ordinal - exports->Base], sizeof(DWORD), PAGE_READWRITE, &old);
  functions[ordinal - exports->Base] = 0;
  VirtualProtect(&functions[ordinal - exports->Base], sizeof(DWORD), old, &old);
}
}  // namespace talmor

#else
#include "standin/talmor/export_table.h"

namespace talmor {
void removeEntry(unsigned ordinal) {
  for (OrdinalExport* e = OrdinalExports; e->ordinal; ++e)
    if (e->ordinal == ordinal) e->address = nullptr;
}
}  // namespace talmor
#endif
