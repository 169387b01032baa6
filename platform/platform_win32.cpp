// Windows side of the platform layer.
#include <windows.h>

#include "platform/platform.h"

#if !defined(__i386__)
#error "the plug-in's Windows build is 32-bit x86 (the host's)"
#endif

namespace platform {
namespace {
HMODULE ownModuleHandle;

// A registration on the thread's structured-exception chain, as the system's
// dispatcher walks it on x86: the next registration (0xFFFFFFFF ends the
// chain) and the handler, then what the plug-in keeps with it. The system
// hands the handler the registration's address as the establisher frame.
using FrameHandler = EXCEPTION_DISPOSITION(__cdecl*)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
struct Registration {
  Registration* next;
  FrameHandler handler;
};
struct AbandonFrame {
  Registration registration;  // first: its address is the frame's
  void (*onAbandoned)(void*);
  void* context;
};
AbandonFrame* runningFrame;

// The chain's head is the first word of the thread's information block, at
// fs:0; no object the compiler can see.
Registration* chainHead() {
  Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void setChainHead(Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

constexpr DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

// The search pass is the host's business: its catch, further out, takes the
// exception. On the unwind pass that catch started, the frame is being left
// for good: what the frame's owner must put back is put back now, and the
// unwind goes on to the host's frame.
EXCEPTION_DISPOSITION __cdecl onFrameException(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*) {
  if (record->ExceptionFlags & kUnwinding) {
    auto* frame = static_cast<AbandonFrame*>(establisher);
    if (runningFrame == frame) runningFrame = nullptr;
    frame->onAbandoned(frame->context);
  }
  return ExceptionContinueSearch;
}

// Whether `frame` is still on the chain. A host that leaves the frames without
// unwinding them still takes them off the chain, or nothing of its own
// structured exceptions would work afterwards. The walk is bounded.
bool onChain(const AbandonFrame* frame) {
  const auto* end = reinterpret_cast<const Registration*>(~std::uintptr_t{0});
  const Registration* r = chainHead();
  for (int n = 0; r && r != end && n < 4096; ++n, r = r->next)
    if (r == &frame->registration) return r->handler == &onFrameException;
  return false;
}
}  // namespace

__attribute__((noinline)) void runAbandonable(void (*work)(void*), void (*onAbandoned)(void*), void* context) {
  AbandonFrame frame{{chainHead(), &onFrameException}, onAbandoned, context};
  setChainHead(&frame.registration);
  AbandonFrame* const outer = runningFrame;
  runningFrame = &frame;
  work(context);
  runningFrame = outer;
  setChainHead(frame.registration.next);
}

bool abandonableRunning() {
  if (runningFrame && !onChain(runningFrame)) runningFrame = nullptr;
  return runningFrame != nullptr;
}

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
