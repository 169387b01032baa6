// POSIX side of the platform layer, for the native build. The few Windows
// functions the plug-in needs (procedure lookup by ordinal, the message box,
// the per-thread translator, raising an exception and the thread's exception
// chain) come from whatever provides the Windows API in the process; the
// stand-in host does. They are found at run time, as a Windows loader would
// bind them, so the plug-in has no link-time dependency on them.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/chain_head.h"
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

chain::Registration** nativeChain() {
  static const auto hosts = windowsApi<chain::NativeChainFunction>(chain::kNativeChainFunction);
  thread_local chain::Registration* own = chain::kChainEnd;
  return hosts ? hosts() : &own;
}

}  // namespace

// The host's chain for the calling thread, as the process's Windows functions
// keep it. A process without one (no host that raises) gets a chain of the
// plug-in's own, which nobody else walks: the frames are registered all the
// same.
chain::Registration* chain::head() { return *nativeChain(); }
void chain::setHead(Registration* head) { *nativeChain() = head; }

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
