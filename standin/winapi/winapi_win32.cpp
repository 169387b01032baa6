// On Windows the plug-in calls the real MessageBoxA and GetProcAddress; the
// stand-in points the plug-in's imports of them at its own, which record the
// call and answer from the script (the box) or forward (the lookup).
#include <windows.h>

#include <cstring>

#include "standin/winapi/winapi_internal.h"

namespace winapi {
namespace {

int WINAPI scriptedBox(HWND, LPCSTR text, LPCSTR caption, UINT style) { return answerBox(text, caption, style); }

FARPROC WINAPI countedLookup(HMODULE module, LPCSTR entry) {
  if (module && module == GetModuleHandleA("TALMOR.dll")) ++watchState().lookups;
  return GetProcAddress(module, entry);
}

void patchImport(HMODULE module, const char* dll, const char* name, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base +
                                                      (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
    }
  }
}

}  // namespace

void watch(void* pluginModule) {
  auto* m = static_cast<HMODULE>(pluginModule);
  patchImport(m, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&scriptedBox));
  patchImport(m, "kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&countedLookup));
}

}  // namespace winapi

namespace winapi {
// Asks the runtime's hook and puts the answer straight back.
void* currentSeTranslator() {
  using Fn = void*(__cdecl*)(void*);
  auto set = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(
      GetModuleHandleA("msvcrt.dll"), "?_set_se_translator@@YAP6AXIPAU_EXCEPTION_POINTERS@@@ZP6AXI0@Z@Z")));
  if (!set) return nullptr;
  void* current = set(nullptr);
  set(current);
  return current;
}
}  // namespace winapi
