// Making the host lack an entry: its export is emptied, so a lookup by ordinal
// finds nothing, as in a release that never had it. Resetting the host brings
// every removed entry back.
#include <utility>
#include <vector>

#include "standin/talmor/control.h"
#include "standin/talmor/state.h"

#if defined(_WIN32)
#include <windows.h>

namespace talmor {
namespace {
// The export address cells emptied so far, with what they held.
std::vector<std::pair<DWORD*, DWORD>>& removed() {
  static std::vector<std::pair<DWORD*, DWORD>> r;
  return r;
}

void writeCell(DWORD* cell, DWORD value) {
  DWORD old;
  VirtualProtect(cell, sizeof(DWORD), PAGE_READWRITE, &old);
  *cell = value;
  VirtualProtect(cell, sizeof(DWORD), old, &old);
}
}  // namespace

void removeEntry(unsigned ordinal) {
  HMODULE self = GetModuleHandleA("TALMOR.dll");
  auto* base = reinterpret_cast<unsigned char*>(self);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  if (ordinal < exports->Base || ordinal - exports->Base >= exports->NumberOfFunctions) return;
  DWORD* cell = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions) + (ordinal - exports->Base);
  if (*cell == 0) return;
  removed().emplace_back(cell, *cell);
  writeCell(cell, 0);
}

void restoreEntries() {
  for (const auto& [cell, value] : removed()) writeCell(cell, value);
  removed().clear();
}
}  // namespace talmor

#else
#include "standin/talmor/export_table.h"

namespace talmor {
namespace {
std::vector<std::pair<OrdinalExport*, void*>>& removed() {
  static std::vector<std::pair<OrdinalExport*, void*>> r;
  return r;
}
}  // namespace

void removeEntry(unsigned ordinal) {
  for (OrdinalExport* e = OrdinalExports; e->ordinal; ++e)
    if (e->ordinal == ordinal && e->address) {
      removed().emplace_back(e, e->address);
      e->address = nullptr;
    }
}

void restoreEntries() {
  for (const auto& [entry, address] : removed()) entry->address = address;
  removed().clear();
}
}  // namespace talmor
#endif
