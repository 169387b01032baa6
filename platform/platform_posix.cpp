// POSIX side of the platform layer, for the native build. The few Windows
// functions the plug-in needs (procedure lookup by ordinal, the message box,
// the per-thread translator and raising an exception) come from whatever
// provides the Windows API in the process; the stand-in host does. They are
// found at run time, as a Windows loader would bind them, so the plug-in has
// no link-time dependency on them.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

Module ownModuleHandle;

template <class Fn>
Fn windowsApi(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// A loaded module's handle without taking a reference to it.
Module peek(const char* file) {
  void* h = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h;
}

// The running frame of runAbandonable: where its mark lies and what it holds.
// The stand-in host abandons the plug-in by a long jump, which runs nothing
// of the plug-in's, so the frame is told apart from a dead one by the stack
// itself. A call made from inside the frame lies deeper on the stack (the
// stack grows down on every target of this build) and finds the mark whole:
// it lies in a live frame. A later call from the host either finds the stack
// above the mark, or came down through the mark's 8 KiB on frames of its own,
// each call of which left its return address there. The mark's words are
// new for every run, so a stale copy is never taken for them.
constexpr std::size_t kMarkWords = 1024;
struct RunningFrame {
  const volatile std::uint64_t* mark;
  std::uint64_t value;
};
RunningFrame runningFrame;
std::uint64_t frameRuns;

// The mark is read where a dead frame was: outside any object the sanitizer
// knows of, so neither the frame nor the read is instrumented.
__attribute__((no_sanitize_address, noinline)) bool markWhole(const RunningFrame& f) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here >= reinterpret_cast<std::uintptr_t>(f.mark)) return false;
  for (std::size_t i = 0; i < kMarkWords; ++i)
    if (f.mark[i] != (f.value ^ i)) return false;
  return true;
}

}  // namespace

__attribute__((no_sanitize_address, noinline)) void runAbandonable(void (*work)(void*), void (*)(void*),
                                                                   void* context) {
  volatile std::uint64_t mark[kMarkWords];
  const std::uint64_t value = (++frameRuns << 16) ^ 0x6D657264616C0000ull;
  for (std::size_t i = 0; i < kMarkWords; ++i) mark[i] = value ^ i;
  const RunningFrame outer = runningFrame;
  runningFrame = {mark, value};
  work(context);
  runningFrame = outer;
  mark[0] = 0;
}

bool abandonableRunning() {
  if (runningFrame.mark && !markWhole(runningFrame)) runningFrame = {};
  return runningFrame.mark != nullptr;
}

Module ownModule() { return ownModuleHandle; }

// Module names follow the Windows form ("TALMOR"); the shared object is
// lib<name>.so.
Module findLoadedModule(const char* name) { return peek(("lib" + std::string(name) + ".so").c_str()); }

bool modulePath(Module module, char* buffer, std::size_t size) {
  if (size) buffer[0] = 0;
  link_map* map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
  const std::size_t n = std::strlen(map->l_name);
  if (n == 0 || n >= size) return false;
  std::memcpy(buffer, map->l_name, n + 1);
  return true;
}

void* procAddress(Module module, std::uintptr_t entry) {
  using Fn = void* (*)(void*, const char*);
  static const Fn lookup = windowsApi<Fn>("GetProcAddress");
  return lookup && module ? lookup(module, reinterpret_cast<const char*>(entry)) : nullptr;
}

int messageBox(const char* text, const char* caption, unsigned style) {
  using Fn = int (*)(void*, const char*, const char*, unsigned);
  static const Fn box = windowsApi<Fn>("MessageBoxA");
  return box ? box(nullptr, text, caption, style) : 0;
}

void setSeTranslator(SeTranslator translator) {
  using Fn = SeTranslator (*)(SeTranslator);
  static const Fn set = windowsApi<Fn>("_set_se_translator");
  if (set) set(translator);
}

void raiseMissingProcedure() {
  using Fn = void (*)(unsigned, unsigned, unsigned, const void*);
  static const Fn raise = windowsApi<Fn>("RaiseException");
  if (raise) raise(kMissingProcedure, 1 /* non-continuable */, 0, nullptr);
  std::fputs("merdal: missing host procedure, nobody to raise it to\n", stderr);
  std::abort();
}

void deleteFile(const char* name) { std::remove(name); }

bool fileSize(const char* name, std::uint64_t& size) {
  struct stat s;
  if (stat(name, &s) != 0 || !S_ISREG(s.st_mode)) return false;
  size = static_cast<std::uint64_t>(s.st_size);
  return true;
}

}  // namespace platform

// The library's process-attach notification.
__attribute__((constructor)) static void merdalAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&merdalAttach), &info) && info.dli_fname)
    platform::ownModuleHandle = platform::peek(info.dli_fname);
  merdalProcessAttach(platform::ownModuleHandle);
}
