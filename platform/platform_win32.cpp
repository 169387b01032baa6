// Windows side of the platform layer.
#include <windows.h>

#include "platform/chain_head.h"
#include "platform/platform.h"

#if !defined(__i386__)
#error "the plug-in's Windows build is 32-bit x86 (the host's)"
#endif

namespace platform {
namespace {
HMODULE ownModuleHandle;
}  // namespace

// The chain's head is the first word of the thread's information block, at
// fs:0; no object the compiler can see.
chain::Registration* chain::head() {
  Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void chain::setHead(Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

Module ownModule() { return ownModuleHandle; }

Module findLoadedModule(const char* name) { return GetModuleHandleA(name); }

bool modulePath(Module module, char* buffer, std::size_t size) {
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
  if (n == 0 || n >= size) {
    if (size) buffer[0] = 0;
    return false;
  }
  return true;
}

void* procAddress(Module module, std::uintptr_t entry) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), reinterpret_cast<LPCSTR>(entry)));
}

int messageBox(const char* text, const char* caption, unsigned style) {
  return MessageBoxA(nullptr, text, caption, style);
}

void setSeTranslator(SeTranslator translator) {
  // The runtime's per-thread translator hook lives in the system C runtime
  // under its C++ name; mingw's import library does not list it.
  using SetFn = SeTranslator(__cdecl*)(SeTranslator);
  HMODULE crt = GetModuleHandleA("msvcrt.dll");
  auto set = crt ? reinterpret_cast<SetFn>(reinterpret_cast<void*>(
                       GetProcAddress(crt, "?_set_se_translator@@YAP6AXIPAU_EXCEPTION_POINTERS@@@ZP6AXI0@Z@Z")))
                 : nullptr;
  if (set) set(translator);
}

void raiseMissingProcedure() {
  RaiseException(kMissingProcedure, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ExitProcess(kMissingProcedure);  // a handler that continues anyway
}

void deleteFile(const char* name) { DeleteFileA(name); }

bool fileSize(const char* name, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace platform

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    platform::ownModuleHandle = self;
    merdalProcessAttach(self);
  }
  return TRUE;
}
